// Device changes by re-listing: which listings count as a change, and the watch's thread raising
// code 7 for a change and staying silent otherwise.
#include "backend/listing_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvalin {
namespace {

using Listing = std::vector<std::string>;

struct ListingCase {
    const char* Name;
    Listing Before;
    Listing Now;
    Listing Kept;
    bool Changed;
};

class CompareListingCase : public ::testing::TestWithParam<ListingCase> {};

TEST_P(CompareListingCase, KeepsUnreadableTextsAndTellsAChange) {
    const ListingStep step = CompareListing(GetParam().Before, GetParam().Now);
    EXPECT_EQ(step.Listing, GetParam().Kept);
    EXPECT_EQ(step.Changed, GetParam().Changed);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, CompareListingCase,
    ::testing::Values(
        ListingCase{"Same", {"00123", "00456"}, {"00123", "00456"}, {"00123", "00456"}, false},
        ListingCase{"Plugged", {"00123"}, {"00123", "00456"}, {"00123", "00456"}, true},
        ListingCase{"Unplugged", {"00123", "00456"}, {"00456"}, {"00456"}, true},
        ListingCase{"Swapped", {"00123"}, {"00456"}, {"00456"}, true},
        ListingCase{
            "OpenDeviceUnreadable", {"00123", "00456"}, {"", "00456"}, {"00123", "00456"}, false},
        ListingCase{"NewDeviceUnreadable", {"00123"}, {"00123", ""}, {"00123", ""}, true},
        ListingCase{"AllGone", {"00123"}, {}, {}, true}),
    [](const auto& param) { return std::string(param.param.Name); });

// A listing the test changes, and the codes the watch raised.
class Watched {
  public:
    Listing Take() {
        const std::lock_guard lock(mutex_);
        ++listings_;
        listed_.notify_all();
        return listing_;
    }
    void Set(Listing listing) {
        const std::lock_guard lock(mutex_);
        listing_ = std::move(listing);
    }
    void Raised(int code) {
        const std::lock_guard lock(mutex_);
        codes_.push_back(code);
        listed_.notify_all();
    }
    // Waits (bounded) until the watch has listed at least `count` times; the codes so far.
    std::vector<int> AfterListings(int count) {
        std::unique_lock lock(mutex_);
        listed_.wait_for(lock, std::chrono::seconds(10), [&] { return listings_ >= count; });
        EXPECT_GE(listings_, count);
        return codes_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable listed_;
    Listing listing_{"00123"};
    int listings_ = 0;
    std::vector<int> codes_;
};

TEST(ListingWatch, RaisesCodeSevenOncePerChangeAndNothingAfterStop) {
    Watched watched;
    ListingWatch watch([&] { return watched.Take(); }, std::chrono::milliseconds(1));
    watch.Start([&](int code) { watched.Raised(code); });
    EXPECT_EQ(watched.AfterListings(4), std::vector<int>{});  // unchanged: silent

    watched.Set({"00123", "00456"});
    const std::vector<int> one{kDeviceNodesChanged};
    int listed = 4;
    std::vector<int> codes;
    while (codes.empty() && listed < 1000) {
        codes = watched.AfterListings(++listed);
    }
    EXPECT_EQ(codes, one);
    EXPECT_EQ(watched.AfterListings(listed + 4), one);  // the new listing is the reference now

    watch.Stop();
    watched.Set({});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(watched.AfterListings(0), one);
}

}  // namespace
}  // namespace korvalin
