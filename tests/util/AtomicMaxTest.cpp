// RaiseAtomicTo: a value only ever rises, whichever candidate comes last.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <vector>

#include "util/AtomicMax.h"

namespace NuvraMobile {
namespace {

struct RaiseCase {
    const char* name;
    std::vector<std::int32_t> candidates;
    std::int32_t expected;
};

void PrintTo(const RaiseCase& raiseCase, std::ostream* out) { *out << raiseCase.name; }

class RaiseAtomicToTest : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(RaiseAtomicToTest, EndsAtTheHighestOfTheStartAndTheCandidates) {
    std::atomic<std::int32_t> value{-1};
    for (const std::int32_t candidate : GetParam().candidates) {
        RaiseAtomicTo(value, candidate);
    }
    EXPECT_EQ(GetParam().expected, value.load());
}

INSTANTIATE_TEST_SUITE_P(Candidates, RaiseAtomicToTest,
                         ::testing::Values(RaiseCase{"AHigherOneRaises", {7}, 7},
                                           RaiseCase{"ALowerOneAfterAHigherKeepsTheHigher", {10, 5}, 10},
                                           RaiseCase{"AnEqualOneKeepsIt", {10, 10}, 10},
                                           RaiseCase{"OneBelowTheStartKeepsTheStart", {-5}, -1},
                                           RaiseCase{"RisingAndFallingEndsAtThePeak", {3, 9, 4, 8, 1}, 9}),
                         [](const ::testing::TestParamInfo<RaiseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace NuvraMobile
