// The keyword vocabularies as the checker presents them: the library's tables with a title,
// what their numbers mean and each keyword's meaning. Reads the constant tables only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "explain/explain.h"
#include "facts.h"

namespace evtcus {

struct KeywordList {
    Vocabulary vocabulary;
    const char *section;   // JSON key
    const char *title;     // text heading
    const char *numberIs;  // what the number means to the agent
    const qvparse::EvtNameId *rows;
    std::size_t count;
};

// Classes, severities, log locations, in that order.
std::vector<KeywordList> keywordLists();
KeywordList keywordList(Vocabulary vocabulary);

// By number: the order the agent knows them in.
std::vector<qvparse::EvtNameId> byNumber(const KeywordList &list);

// What a keyword stands for, in a few words.
std::string meaning(const KeywordList &list, const qvparse::EvtNameId &row);

} // namespace evtcus
