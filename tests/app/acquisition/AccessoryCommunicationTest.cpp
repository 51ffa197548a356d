/*
 * Tests AccessoryCommunication's outgoing packet queue through the callback that reports written
 * packets. Refused sends must queue nothing. Destroying the object reports every packet still
 * queued, in send order, with result -1 and a null device. flushQueue(false) drops packets without
 * reporting them. Packets sent with a last argument of true come from malloc and are left for the
 * queue to release, while a stack buffer sent with false must not be freed.
 */
#include "app/acquisition/AccessoryCommunication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Returns a malloc block holding the given bytes, for sends whose last argument is true; the test
// never frees it, so under a sanitizer a leak shows up unless the queue releases it.
uint8_t* mallocBytes(std::initializer_list<uint8_t> bytes)
{
    auto* data = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(data, std::data(bytes), bytes.size());
    return data;
}

struct Written
{
    QuorvaAccessoryDevice* device;
    int32_t tag;
    int32_t result;
};

TEST(AccessoryCommunication, SendPacketRefusesNullDataAndZeroLength)
{
    std::vector<Written> reports;
    AccessoryCommunication comm;
    comm.setDataCallbacks(
        nullptr, [&reports](AccessoryCommunication*, QuorvaAccessoryDevice* device, int32_t tag, int32_t result) {
            reports.push_back({device, tag, result});
        });
    uint8_t byte = 0xAA;

    EXPECT_FALSE(comm.sendPacket(nullptr, 4, 1, false));
    EXPECT_FALSE(comm.sendPacket(&byte, 0, 1, false));
    // A notifying flush reports whatever is queued, so an empty report list shows both refused
    // sends left the queue empty.
    comm.flushQueue(true);

    EXPECT_TRUE(reports.empty()) << "nothing was queued";
}

TEST(AccessoryCommunication, DestructionReportsEveryQueuedPacketAsDroppedAndFreesItsData)
{
    std::vector<Written> reports;
    uint8_t kept[2] = {0xAA, 0x05};
    {
        // The inner scope ends the object's life before the reports are checked, so any report
        // comes from destruction.
        AccessoryCommunication comm;
        comm.setDataCallbacks(
            nullptr, [&reports](AccessoryCommunication*, QuorvaAccessoryDevice* device, int32_t tag, int32_t result) {
                reports.push_back({device, tag, result});
            });
        ASSERT_TRUE(comm.sendPacket(mallocBytes({0xAA, 0x03, 0x04, 0x00}), 4, 1, true));
        ASSERT_TRUE(comm.sendPacket(kept, sizeof(kept), 2, false));
        ASSERT_TRUE(comm.sendPacket(mallocBytes({0xAA, 0x01, 0x04, 0x00}), 4, 3, true));
    }

    // All three packets, owned or not, are reported once each, with tags 1, 2, 3 in the order
    // sent.
    ASSERT_EQ(reports.size(), 3u);
    const int32_t tags[] = {1, 2, 3};
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].tag, tags[i]);
        EXPECT_EQ(reports[i].result, -1);
        EXPECT_EQ(reports[i].device, nullptr);
    }
    // The sender's own bytes were left alone (the sanitizer reports a free of them, or a leak of the others).
    EXPECT_EQ(kept[1], 0x05);
}

TEST(AccessoryCommunication, FlushWithoutNotifyDropsSilently)
{
    int reports = 0;
    AccessoryCommunication comm;
    comm.setDataCallbacks(nullptr,
                          [&reports](AccessoryCommunication*, QuorvaAccessoryDevice*, int32_t, int32_t) { ++reports; });
    ASSERT_TRUE(comm.sendPacket(mallocBytes({0xAA, 0x08, 0x04, 0x00}), 4, 2, true));

    // The packet is gone after the silent flush, so the notifying flush that follows finds nothing
    // to report.
    comm.flushQueue(false);
    comm.flushQueue(true);

    EXPECT_EQ(reports, 0);
}

} // namespace
