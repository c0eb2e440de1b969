// `evtcus template`: a complete starting document built from the library's keyword tables and
// the table's field sizes, so that it always passes `evtcus check`. Writes only its output.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "qvparseXML.h"
#include "facts.h"
#include "run/output.h"

namespace evtcus {

namespace {

// The longest text a field takes: its terminator needs the last byte.
constexpr std::size_t longestText(std::size_t fieldSize) { return fieldSize - 1; }

// A display text that is unique because the keyword is: "raid_migration" -> "Raid migration".
std::string displayText(std::string keyword) {
    // keyword is a by-value copy, so the caller's table row stays as it is.
    std::replace(keyword.begin(), keyword.end(), '_', ' ');
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    keyword[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(keyword[0])));
    return keyword;
}

// Sorts a copy, because the library's tables are const: rows with ids 3, 1, 2 come out as 1, 2, 3.
// Rows that shared an id would have no fixed order between them.
template <std::size_t N>
std::vector<qvparse::EvtNameId> byNumber(const std::array<qvparse::EvtNameId, N> &table) {
    std::vector<qvparse::EvtNameId> rows(table.begin(), table.end());
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return rows;
}

// Writes one section with a child element per table row: the keyword goes into the attribute as
// the library spells it, and displayText's form of it becomes the content. Nothing is escaped, so
// names and keywords must hold no XML markup characters.
template <std::size_t N>
void writeSection(std::ostream &out, const char *section, const char *child, const char *attribute,
                  const std::array<qvparse::EvtNameId, N> &table) {
    out << "  <" << section << ">\n";
    for (const qvparse::EvtNameId &row : byNumber(table))
        out << "    <" << child << ' ' << attribute << "=\"" << row.name << "\">" << displayText(row.name) << "</"
            << child << ">\n";
    out << "  </" << section << ">\n\n";
}

// Builds the whole document in memory, so the caller has all of it before any output is opened.
// Keywords and limits are taken from the library at build time, while the sample event and the
// section names are literals that must be kept in step with it by hand.
std::string templateDocument() {
    std::ostringstream out;
    // This text and the later hints sit inside XML comments, where two hyphens in a row are not
    // allowed; an option such as the long form of -o cannot be spelt out here.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!--\n"
           "  Event customization document: new display texts for the agent's severities, log\n"
           "  locations and event classes, and redefined events. Check it with: evtcus check FILE\n"
           "  Every text is stored as ISO-8859-1 (accented letters count two bytes against the\n"
           "  limits below, which are in bytes of UTF-8) and may not hold a line break.\n"
           "  Every section is optional; remove what you do not customize.\n"
           "-->\n"
           "<eventCustomization>\n\n"
           "  <!-- The language of the texts, as a short tag. -->\n"
           "  <language>en</language>\n\n";
    // sizeof does not evaluate its operand, so no table is needed to measure one row of the array.
    // A row of 64 bytes would be announced as at most 63.
    out << "  <!-- Display texts of the severities, one per level keyword, at most "
        << longestText(sizeof EvtCusTable::severityName[0])
        << " bytes each;\n       no two alike. -->\n";
    // Element and attribute names come from the library's own description of the keyword, so a
    // rename there carries over to the template.
    writeSection(out, "severities", qvparse::kSeverityLevel.element, qvparse::kSeverityLevel.attribute, qvparse::evtSeverityTable);
    out << "  <!-- Display texts of the places events are logged, at most "
        << longestText(sizeof EvtCusTable::logLocationName[0]) << " bytes each; no two alike. -->\n";
    writeSection(out, "logLocations", qvparse::kLogLocation.element, qvparse::kLogLocation.attribute, qvparse::evtLogLocationTable);
    out << "  <!-- Display texts of the event classes, at most " << longestText(sizeof EvtCusTable::className[0])
        << " bytes each; no two alike. -->\n";
    writeSection(out, "classes", qvparse::kClassId.element, qvparse::kClassId.attribute, qvparse::evtClassTable);
    // The subtraction binds tighter than the stream operator, so this prints the highest accepted
    // code: a first refused code of 100 would give 99.
    out << "  <!-- Redefined events. An event is named by its class keyword and its code within the\n"
           "       class (0 to " << qvparse::kFirstRefusedCode - 1 << ", decimal or 0x hexadecimal); no two events may "
           "share both.\n"
           "       Every child is optional and may come in any order:\n"
           "         name (at most "
        << longestText(sizeof EvtCusEntry::name) << " bytes), description, cause, action (at most " << longestText(sizeof EvtCusEntry::description)
        << " bytes each),\n"
           "         severity (a severity keyword), id (the vendor's event ID, a non-zero number),\n"
           "         log (a log location keyword; repeat it for several places). -->\n"
           "  <events>\n"
           "    <event class=\"battery\" code=\"0x03\">\n"
           "      <name>Battery low</name>\n"
           "      <description>The battery charge is below its warning threshold.</description>\n"
           "      <cause>The battery is ageing or was not charged long enough.</cause>\n"
           "      <action>Let the battery charge; replace it if the warning returns.</action>\n"
           "      <severity>warning</severity>\n"
           "      <id>0x1003</id>\n";
    // Lists each log location once, in the table's own order and not sorted by number as in the
    // section above.
    for (const qvparse::EvtNameId &row : qvparse::evtLogLocationTable)
        out << "      <log>" << row.name << "</log>\n";
    out << "    </event>\n"
           "  </events>\n\n"
           "</eventCustomization>\n";
    return out.str();
}

} // namespace

// Only registers the command; the work happens in the callback while the arguments are parsed. run
// is captured by reference and must outlive that parsing.
void addTemplateCommand(CLI::App &app, Run &run) {
    CLI::App *cmd = app.add_subcommand("template", "write a complete starting document that passes the check");
    // Lets options that this subcommand does not know be matched by the parent command.
    cmd->fallthrough();
    // The option writes into this string after the function has returned; the callback's copy of
    // the pointer keeps it alive until then.
    auto output = std::make_shared<std::string>();
    cmd->add_option("-o,--output", *output, "write to FILE instead of standard output")->type_name("FILE");
    cmd->callback([&run, output] {
        const std::string document = templateDocument();
        // An empty name, whether the option was left out or given as an empty string, means
        // standard output.
        if (output->empty()) {
            std::cout << document;
            return;
        }
        // A returned value is the reason for a failure. On success the exit status is left
        // untouched.
        if (const std::optional<std::string> why = writeFile(*output, document)) {
            std::cerr << "evtcus: cannot write '" << *output << "': " << *why << '\n';
            run.exitStatus = kExitUsage;
        }
    });
}

} // namespace evtcus
