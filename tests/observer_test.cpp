// The element observer: each reader refusal, and the zero event ID warning, names the element
// behind it with its line; a load that refuses nothing names none.
#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "load/observer.h"
#include "support/fixtures.h"

namespace {

struct Seen {
    std::string element;
    long line;
    std::uint32_t status;
};

std::vector<Seen> seen;

void remember(const xmlNode *element, std::uint32_t status) {
    seen.push_back({reinterpret_cast<const char *>(element->name), xmlGetLineNo(element), status});
}

struct ObserverCase {
    const char *name;
    std::string body; // inside the root element, which opens line 2
    std::uint32_t status;
    std::string element; // empty: the observer must hear nothing
    long line;
    std::uint32_t noted; // the status the observer is told
    friend std::ostream &operator<<(std::ostream &out, const ObserverCase &c) { return out << c.name; }
};

std::string events(const std::string &children) { return "<events>\n" + children + "</events>"; }

std::string eventsOnOneLine(int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += "<event class='battery' code='" + std::to_string(i % 255) + "'/>";
    return list;
}

class Observer : public testing::TestWithParam<ObserverCase> {
  protected:
    void SetUp() override {
        seen.clear();
        qvparse::setElementObserver(remember);
    }
    void TearDown() override { qvparse::setElementObserver(nullptr); }
};

TEST_P(Observer, NamesTheElementBehindTheStatus) {
    const ObserverCase &c = GetParam();
    qvtest::SchemaFolder schema;
    auto table = qvtest::makeTable();
    ASSERT_EQ(qvtest::loadBody(table.get(), c.body), c.status) << table->errMsg;
    if (c.element.empty()) {
        EXPECT_TRUE(seen.empty());
        return;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].element, c.element);
    EXPECT_EQ(seen[0].line, c.line);
    EXPECT_EQ(seen[0].status, c.noted);
}

const std::string kLong(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Readers, Observer,
    testing::Values(
        ObserverCase{"accepted_document",
                     "<severities>\n<severity level='info'>Info</severity></severities>" +
                         events("<event class='battery' code='1'><name>A</name><id>5</id></event>"),
                     EVTCUS_OK, "", 0, 0},
        ObserverCase{"severity_too_long",
                     "<severities>\n\n<severity level='info'>" + kLong + "</severity></severities>",
                     EVTCUS_ERR_TOO_LONG, "severity", 4, EVTCUS_ERR_TOO_LONG},
        ObserverCase{"class_without_text", "<classes>\n<class id='battery'/></classes>", EVTCUS_ERR_NO_TEXT, "class", 3,
                     EVTCUS_ERR_NO_TEXT},
        ObserverCase{"location_with_line_feed", "<logLocations>\n<log location='ram'>a&#10;b</log></logLocations>",
                     EVTCUS_ERR_LINE_BREAK, "log", 3, EVTCUS_ERR_LINE_BREAK},
        ObserverCase{"event_name_not_latin1",
                     events("<event class='battery' code='1'>\n<name>\xE2\x9C\x93</name></event>"), EVTCUS_ERR_XML,
                     "name", 4, EVTCUS_ERR_XML},
        ObserverCase{"event_action_too_long",
                     events("<event class='battery' code='1'>\n<action>" + kLong + "</action></event>"),
                     EVTCUS_ERR_TOO_LONG, "action", 4, EVTCUS_ERR_TOO_LONG},
        ObserverCase{"event_code_out_of_range", events("<event class='battery' code='255'/>"), EVTCUS_ERR_CODE_RANGE,
                     "event", 3, EVTCUS_ERR_CODE_RANGE},
        ObserverCase{"event_code_malformed", events("<event class='battery' code='1x'/>"), EVTCUS_ERR_NUM_FORMAT,
                     "event", 3, EVTCUS_ERR_NUM_FORMAT},
        ObserverCase{"event_id_malformed", events("<event class='battery' code='1'>\n<id>12ab</id></event>"),
                     EVTCUS_ERR_NUM_FORMAT, "id", 4, EVTCUS_ERR_NUM_FORMAT},
        ObserverCase{"event_id_zero_warns", events("<event class='battery' code='1'>\n\n<id>0</id></event>"), EVTCUS_OK,
                     "id", 5, EVTCUS_OK},
        ObserverCase{"event_801", events(eventsOnOneLine(800) + "\n<event class='ups' code='1'/>"), EVTCUS_ERR_TOO_MANY,
                     "event", 4, EVTCUS_ERR_TOO_MANY}),
    qvtest::CaseName{});

} // namespace
