/*
 * Tests TCommPackageQueue, a ring of fixed-size package slots. In copies one PackageSize-byte slot
 * in and Out copies the oldest slot out and removes it. Read copies a slot chosen by its distance
 * from the oldest and leaves the queue as it was. The tests check that one slot always stays
 * empty, the minimum sizes that are enforced, that setters empty the queue, how Clear differs from
 * fRemoveQueue, that the indexes wrap, what a failed allocation leaves, and that order holds with
 * one producer thread and one consumer thread.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "comm/TOrvaneCommPkg.h"

using OrvaneComm32::TCommPackageQueue;

namespace {

// Builds one slot's worth of bytes, all set to one value, so a package's content alone shows which
// package it is.
std::vector<unsigned char> Slot(unsigned long size, unsigned char fill)
{
    return std::vector<unsigned char>(size, fill);
}

}  // namespace

TEST(PackageQueueTest, SixteenSlotsHoldFifteenPackages)
{
    TCommPackageQueue q(16, 40);
    // With 16 slots the sixteenth In fails, because one slot is kept empty so that a full queue
    // can be told from an empty one; at 15 packages Remain is already 0.
    for (unsigned char i = 0; i < 15; ++i) ASSERT_TRUE(q.In(Slot(40, i).data()));
    EXPECT_FALSE(q.In(Slot(40, 99).data()));
    EXPECT_EQ(q.Count(), 15u);
    EXPECT_EQ(q.Remain(), 0u);
    std::vector<unsigned char> out(40);
    // Packages come out in the order they went in, and once the fifteenth is out the queue is
    // empty, so Out returns false.
    for (unsigned char i = 0; i < 15; ++i) {
        ASSERT_TRUE(q.Out(out.data()));
        EXPECT_EQ(out, Slot(40, i));
    }
    EXPECT_FALSE(q.Out(out.data()));
}

TEST(PackageQueueTest, SizesAreRaisedToTheirMinimum)
{
    // Each case gives the requested count and size, then what the queue should hold. Counts below
    // 2 become 2 and sizes below 32 become 32, negative values included, so {-5, -1} gives 2 slots
    // of 32 bytes; Remain is always the count minus one.
    struct Case {
        long count, size;
        unsigned long expectCount, expectSize;
    } cases[] = {
        {0, 0, 2, 32}, {2, 32, 2, 32}, {3, 33, 3, 33}, {-5, -1, 2, 32}, {16, 4100, 16, 4100},
    };
    for (const auto& c : cases) {
        TCommPackageQueue q(1, 1);
        q.SetQueue(c.count, c.size);
        EXPECT_EQ(q.QueueSize(), c.expectCount);
        EXPECT_EQ(q.PackageSize(), c.expectSize);
        EXPECT_EQ(q.Remain(), c.expectCount - 1);
    }
    TCommPackageQueue q(16, 64);
    q.fSetQSize(0x80000000UL);  // passed on as a negative value
    EXPECT_EQ(q.QueueSize(), 2u);
    // The all-ones package size also ends at the 32-byte minimum.
    q.fSetPkgSz(0xFFFFFFFFUL);
    EXPECT_EQ(q.PackageSize(), 32u);
}

TEST(PackageQueueTest, SettersDiscardQueuedPackagesEvenWithTheSameValue)
{
    TCommPackageQueue q(4, 32);
    q.In(Slot(32, 1).data());
    // Setting the queue size to the value it already has still empties the queue, and the queue
    // keeps valid storage afterwards.
    q.fSetQSize(4);
    EXPECT_EQ(q.Count(), 0u);
    q.In(Slot(32, 1).data());
    q.fSetPkgSz(32);
    EXPECT_EQ(q.Count(), 0u);
    EXPECT_TRUE(q.IsValid());
}

TEST(PackageQueueTest, ReadPeeksWithoutRemoving)
{
    TCommPackageQueue q(8, 32);
    q.In(Slot(32, 7).data());
    q.In(Slot(32, 8).data());
    std::vector<unsigned char> out(32);
    // Index 0 is the oldest package and 1 the next, so with two packages queued index 2 fails.
    // Read never changes Count, and the Out that follows returns what Read(0) returned.
    EXPECT_FALSE(q.Read(out.data(), 2));
    ASSERT_TRUE(q.Read(out.data(), 1));
    EXPECT_EQ(out, Slot(32, 8));
    ASSERT_TRUE(q.Read(out.data(), 0));
    EXPECT_EQ(out, Slot(32, 7));
    EXPECT_EQ(q.Count(), 2u);
    std::vector<unsigned char> taken(32);
    ASSERT_TRUE(q.Out(taken.data()));
    EXPECT_EQ(taken, out);
}

TEST(PackageQueueTest, ClearKeepsStorageRemoveDropsIt)
{
    TCommPackageQueue q(4, 32);
    std::vector<unsigned char> out(32);
    q.In(Slot(32, 1).data());
    // Clear drops the packages but keeps the storage. fRemoveQueue releases the storage, and after
    // that In, Out and Read all fail.
    q.Clear();
    EXPECT_TRUE(q.IsValid());
    EXPECT_EQ(q.Count(), 0u);
    q.In(Slot(32, 1).data());
    q.fRemoveQueue();
    EXPECT_FALSE(q.IsValid());
    EXPECT_FALSE(q.In(Slot(32, 1).data()));
    EXPECT_FALSE(q.Out(out.data()));
    EXPECT_FALSE(q.Read(out.data(), 0));
}

TEST(PackageQueueTest, WholeSlotTravelsAndIndexesWrap)
{
    TCommPackageQueue q(16, 36);
    std::vector<unsigned char> out(36);
    for (int i = 0; i < 15; ++i) {
        q.In(Slot(36, 0).data());
        q.Out(out.data());
    }
    // Slot 15 is filled next, and the index after it wraps to 0.
    auto record = Slot(36, 0xAA);
    record[0] = 3;  // a short package; the spare end must still come out unchanged
    ASSERT_TRUE(q.In(record.data()));
    // After the wrap, one package is held in 16 slots, so Remain is 16 - 1 - 1 = 14.
    EXPECT_EQ(q.Count(), 1u);
    EXPECT_EQ(q.Remain(), 14u);
    ASSERT_TRUE(q.Out(out.data()));
    // The whole 36-byte slot comes back, including the bytes after the short length in the first
    // byte.
    EXPECT_EQ(out, record);
}

TEST(PackageQueueTest, FailedAllocationLeavesNoStorage)
{
    TCommPackageQueue q(16, 64);
    // The failed allocation still records the requested sizes but leaves no storage, so Out fails;
    // a later SetQueue allocates again and In works.
    EXPECT_THROW(q.SetQueue(0x7FFFFFFF, 0x7FFFFFFF), std::bad_alloc);
    EXPECT_FALSE(q.IsValid());
    EXPECT_EQ(q.QueueSize(), 0x7FFFFFFFu);
    EXPECT_EQ(q.PackageSize(), 0x7FFFFFFFu);
    std::vector<unsigned char> out(64);
    EXPECT_FALSE(q.Out(out.data()));
    q.SetQueue(4, 64);
    EXPECT_TRUE(q.In(out.data()));
}

TEST(PackageQueueTest, OneProducerOneConsumerKeepOrder)
{
    // Each package carries its number in the first four bytes and its low byte in the 60 bytes
    // after them. The consumer checks both the first field and the last byte, so a slot read half
    // written or out of order counts as bad. Both sides yield and retry when the queue is full or
    // empty.
    TCommPackageQueue q(8, 64);
    constexpr unsigned kPackages = 200000;
    std::thread producer([&] {
        std::vector<unsigned char> slot(64);
        for (unsigned i = 0; i < kPackages;) {
            std::memcpy(slot.data(), &i, sizeof i);
            std::memset(slot.data() + sizeof i, static_cast<int>(i & 0xFF), 60);
            if (q.In(slot.data())) ++i;
            else std::this_thread::yield();
        }
    });
    std::vector<unsigned char> slot(64);
    unsigned bad = 0;
    for (unsigned expected = 0; expected < kPackages;) {
        if (!q.Out(slot.data())) {
            std::this_thread::yield();
            continue;
        }
        unsigned got;
        std::memcpy(&got, slot.data(), sizeof got);
        if (got != expected || slot[63] != (expected & 0xFF)) ++bad;
        ++expected;
    }
    producer.join();
    EXPECT_EQ(bad, 0u);
}
