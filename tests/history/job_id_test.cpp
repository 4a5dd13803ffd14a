// Job ids: the random UUID every row carries, by which the central database keeps a row once.
#include "history/job_id.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace korvalin {
namespace {

TEST(JobId, SetsVersionAndVariantOverTheRandomBytes) {
    std::array<uint8_t, 16> ones{};
    ones.fill(0xFF);
    EXPECT_EQ(FormatJobId(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(FormatJobId({}), "00000000-0000-4000-8000-000000000000");
    std::set<std::string> made;
    for (int i = 0; i < 100; ++i) {
        const std::string id = NewJobId();
        EXPECT_TRUE(IsJobId(id)) << id;
        made.insert(id);
    }
    EXPECT_EQ(made.size(), 100u);
}

TEST(JobId, RefusesOtherShapes) {
    for (const char* text :
         {"", "00000000-0000-4000-8000-00000000000", "00000000-0000-3000-8000-000000000000",
          "00000000-0000-4000-c000-000000000000", "00000000x0000-4000-8000-000000000000",
          "ABCDEF00-0000-4000-8000-000000000000"}) {
        EXPECT_FALSE(IsJobId(text)) << text;
    }
}

}  // namespace
}  // namespace korvalin
