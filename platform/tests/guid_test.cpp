/*
 * Checks that NewGuidString returns 38 characters: braces around 32 uppercase hex digits with
 * hyphens at positions 9, 14, 19 and 24. It also checks that 100 calls give 100 different strings.
 */
#include "Guid.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Guid, RegistryFormUpperCaseInBraces) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string g = mq::NewGuidString().ToUtf8();
        ASSERT_EQ(g.size(), 38u) << g;
        EXPECT_EQ(g.front(), '{');
        EXPECT_EQ(g.back(), '}');
        for (std::size_t k = 1; k < 37; ++k) {
            if (k == 9 || k == 14 || k == 19 || k == 24)
                EXPECT_EQ(g[k], '-') << g;
            else
                EXPECT_TRUE((g[k] >= '0' && g[k] <= '9') || (g[k] >= 'A' && g[k] <= 'F')) << g;
        }
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
