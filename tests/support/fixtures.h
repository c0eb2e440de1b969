// Test helpers for the GoogleTest suites: everything of support/loading.h, and case names
// for parameterised tests.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "support/loading.h"

namespace qvtest {

// Names parameterised cases after their param's name field, so CTest lists them readably.
struct CaseName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param> &info) const {
        return info.param.name;
    }
};

} // namespace qvtest
