// Names parameterised test cases after the `name` member of their case.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace korvalin::test {

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

}  // namespace korvalin::test
