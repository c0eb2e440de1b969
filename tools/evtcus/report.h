// The checker's two renderings of one result: a JSON document and readable text.
// Both come from the same model, so they always show the same content.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>

#include "check.h"

namespace evtcus {

struct StatusInfo {
    const char *name; // nullptr for a value the header does not list
    std::uint32_t value;
    const char *meaning;
};
StatusInfo statusInfo(std::uint32_t status);

// The model: status, diagnostics, schema, elements and, after a successful load, the table.
nlohmann::ordered_json toJson(const CheckResult &result);

void printJson(const nlohmann::ordered_json &model, std::ostream &out);
void printText(const nlohmann::ordered_json &model, std::ostream &out);

} // namespace evtcus
