// The check report as SARIF 2.1.0 for code-scanning services: one result per problem, each
// rule (a status) described once, documents named relative to the working folder.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <system_error>

#include "reports/report.h"
#include "facts.h"

namespace evtcus {

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char kSchemaUri[] =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
// Relative document URIs are resolved against the working folder the check ran in.
constexpr const char kWorkingFolder[] = "WORKINGDIR";

// RFC 3986 unreserved characters and '/', which a path may hold as they are.
bool keepsInUri(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

std::string percentEncoded(std::string_view text) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keepsInUri(c)) {
            out += ch;
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
    return out;
}

// The path in UTF-8 with '/' between its parts, whatever the system's own form (a name from
// the Windows command line is in the ANSI code page).
std::string utf8Generic(const fs::path &path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// file:///... for an absolute path (a drive letter keeps its colon).
std::string fileUri(const fs::path &absolute) {
    std::string path = utf8Generic(absolute);
    if (path.empty() || path.front() != '/')
        path.insert(path.begin(), '/');
    std::string uri = "file://";
    if (path.size() > 2 && path[2] == ':')
        uri += path.substr(0, 3) + percentEncoded(path.substr(3));
    else
        uri += percentEncoded(path);
    return uri;
}

std::string folderUri(const fs::path &folder) {
    std::string uri = fileUri(folder);
    if (uri.back() != '/')
        uri += '/';
    return uri;
}

// The document's place: relative to the working folder when it lies below it.
json artifactLocation(const std::string &file) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    const fs::path absolute = fs::absolute(fs::path(file), ec).lexically_normal();
    const fs::path relative = ec ? fs::path(file) : absolute.lexically_relative(cwd);
    const std::string below = utf8Generic(relative);
    if (!relative.empty() && relative.is_relative() && below.rfind("..", 0) != 0)
        return {{"uri", percentEncoded(below)}, {"uriBaseId", kWorkingFolder}};
    return {{"uri", fileUri(absolute)}};
}

json region(const Place &start, const Place &end) {
    json r = {{"startLine", start.line}};
    if (start.column > 0)
        r["startColumn"] = start.column;
    if (end.line >= start.line && end.line > 0) {
        r["endLine"] = end.line;
        if (end.column > 0)
            r["endColumn"] = end.column;
    }
    return r;
}

json physicalLocation(const std::string &file, const Place &start, const Place &end) {
    json location = {{"artifactLocation", artifactLocation(file)}};
    if (start.line > 0)
        location["region"] = region(start, end);
    return location;
}

json message(const std::string &text) { return {{"text", text}}; }

class SarifReport : public Report {
  public:
    explicit SarifReport(std::ostream &out) : out_(out) {}

    void add(const DocumentOutcome &outcome) override {
        summary_.count(outcome);
        if (outcome.unreadable) {
            notifications_.push_back(
                {{"level", "error"},
                 {"message", message(outcome.unreadable->reason)},
                 {"locations", json::array({{{"physicalLocation", physicalLocation(outcome.unreadable->file, {}, {})}}})}});
            return;
        }
        for (const Problem &p : outcome.result->problems)
            results_.push_back(result(p));
    }

    void finish() override {
        std::error_code ec;
        json invocation = {{"executionSuccessful", summary_.unreadable == 0}};
        if (!notifications_.empty())
            invocation["toolExecutionNotifications"] = notifications_;
        json run = {{"tool", {{"driver", driver()}}},
                    {"invocations", json::array({invocation})},
                    {"originalUriBaseIds", {{kWorkingFolder, {{"uri", folderUri(fs::current_path(ec))}}}}},
                    {"results", results_},
                    {"columnKind", "unicodeCodePoints"}};
        const json log = {{"$schema", kSchemaUri}, {"version", "2.1.0"}, {"runs", json::array({run})}};
        out_ << log.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
    }

  private:
    json result(const Problem &p) {
        json r = {{"ruleId", statusName(p.status)},
                  {"ruleIndex", ruleIndex(p.status)},
                  {"level", p.level == Level::Warning ? "warning" : "error"},
                  {"message", message(p.message)},
                  {"locations", json::array({{{"physicalLocation", physicalLocation(p.file, {p.line, p.column}, p.end)}}})}};
        if (!p.related.empty()) {
            json related = json::array();
            for (const Related &other : p.related)
                related.push_back({{"id", related.size() + 1},
                                   {"physicalLocation", physicalLocation(p.file, other.place, {})},
                                   {"message", message(other.message)}});
            r["relatedLocations"] = related;
        }
        if (!p.fixes.empty())
            r["fixes"] = fixes(p);
        if (p.deciding)
            r["properties"] = {{"deciding", true}};
        return r;
    }

    // Each proven fix as the replacements it makes in the document.
    static json fixes(const Problem &p) {
        json all = json::array();
        for (const Fix &f : p.fixes) {
            json replacements = json::array();
            for (const FixEdit &e : f.edits)
                replacements.push_back({{"deletedRegion", editRegion(e.from, e.to)}, {"insertedContent", {{"text", e.replacement}}}});
            all.push_back({{"description", message(f.title)},
                           {"artifactChanges",
                            json::array({{{"artifactLocation", artifactLocation(p.file)}, {"replacements", replacements}}})}});
        }
        return all;
    }

    // An empty region, from == to, is where the text goes in.
    static json editRegion(const Place &from, const Place &to) {
        return {{"startLine", from.line}, {"startColumn", from.column}, {"endLine", to.line}, {"endColumn", to.column}};
    }

    // Rules are numbered in the order they are first used; the report order is the same
    // for every run over the same documents.
    std::size_t ruleIndex(std::uint32_t status) {
        const auto [it, added] = ruleIndexes_.emplace(status, rules_.size());
        if (added) {
            const StatusInfo info = statusInfo(status);
            rules_.push_back({{"id", statusName(status)},
                              {"shortDescription", message(info.meaning ? info.meaning : "not a status of this library")},
                              {"properties", {{"value", status}, {"hex", hex(status)}}}});
        }
        return it->second;
    }

    json driver() const {
        return {{"name", "evtcus"},
                {"version", QVPARSEXML_VERSION_TEXT},
                {"rules", rules_}};
    }

    std::ostream &out_;
    json results_ = json::array();
    json notifications_ = json::array();
    json rules_ = json::array();
    std::map<std::uint32_t, std::size_t> ruleIndexes_;
};

} // namespace

std::unique_ptr<Report> sarifReport(std::ostream &out) { return std::make_unique<SarifReport>(out); }

} // namespace evtcus
