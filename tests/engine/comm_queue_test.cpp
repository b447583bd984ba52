/*
 * Tests of TCommQueue, a fixed-size byte ring that keeps one slot unused, so a buffer of N bytes
 * holds at most N - 1. The tests cover block and single-byte In and Out across the wrap, and null
 * pointers and non-positive lengths. They also cover resizing, clearing and releasing the buffer,
 * and a failed allocation, which the constructor absorbs while fSetBufSize throws. Two threaded
 * tests run the queue the way the engine does: one producer thread and one consumer thread, and in
 * the second a consumer that also discards while the producer keeps writing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "comm/TOrvaneComm32.h"
#include "tests/support/ScopedThreadLocale.h"

using Rtl::SetThreadLocale;

using OrvaneComm32::EComm32Error;
using OrvaneComm32::TCommQueue;

namespace {

// n bytes counting up from start, truncated to char so the values wrap every 256. For example,
// Bytes(3, 100) gives 100, 101, 102.
std::vector<char> Bytes(long n, int start = 0)
{
    std::vector<char> v(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<char>(start + i);
    return v;
}

}  // namespace

TEST(CommQueueTest, HoldsOneByteLessThanItsBuffer)
{
    TCommQueue q(8192);
    ASSERT_TRUE(q.IsValid());
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.Remain(), 8191);
    const auto data = Bytes(8192);
    // 8192 bytes are offered but 8191 are taken, because one slot stays unused.
    EXPECT_EQ(q.In(data.data(), 8192), 8191);
    EXPECT_EQ(q.Count(), 8191);
    EXPECT_EQ(q.Remain(), 0);
    const char c = 1;
    EXPECT_FALSE(q.In(&c));
    std::vector<char> out(8192);
    // Out is asked for 9000 bytes but returns only the 8191 it holds.
    EXPECT_EQ(q.Out(out.data(), 9000), 8191);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8191, data.begin()));
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.Remain(), 8191);
}

TEST(CommQueueTest, BlockCopiesWrapAroundTheEnd)
{
    TCommQueue q(16);
    std::vector<char> sink(16);
    // Move both positions to 13, three bytes before the end.
    q.In(Bytes(13).data(), 13);
    q.Out(sink.data(), 13);
    const auto data = Bytes(10, 100);
    // With both positions at 13 in a 16-byte buffer, 3 bytes go to the end and 7 wrap to the
    // start. Remain is 15 - 10 = 5.
    EXPECT_EQ(q.In(data.data(), 10), 10);
    EXPECT_EQ(q.Count(), 10);
    EXPECT_EQ(q.Remain(), 5);
    std::vector<char> out(10);
    EXPECT_EQ(q.Out(out.data(), 10), 10);
    EXPECT_EQ(out, data);
    // Both positions now stand at 7; the empty queue takes BufSize - 1 bytes again.
    EXPECT_EQ(q.In(Bytes(20).data(), 20), 15);
}

TEST(CommQueueTest, SingleByteFormsFollowFifoOrderAcrossTheWrap)
{
    // With a 4-byte buffer, ten in/out pairs move both positions around the end more than once.
    // After the loop, Out on the empty queue returns false.
    TCommQueue q(4);
    std::string taken;
    for (char c = 'a'; c <= 'j'; ++c) {
        ASSERT_TRUE(q.In(&c));
        char o = 0;
        ASSERT_TRUE(q.Out(&o));
        taken.push_back(o);
    }
    EXPECT_EQ(taken, "abcdefghij");
    char o;
    EXPECT_FALSE(q.Out(&o));
}

// A null pointer, a zero length and a negative length each return 0 or false and leave the 3 held
// bytes untouched.
TEST(CommQueueTest, NullPointersAndEmptyLengthsChangeNothing)
{
    TCommQueue q(32);
    q.In("abc", 3);
    char buf[8];
    EXPECT_EQ(q.In(nullptr, 5), 0);
    EXPECT_EQ(q.In("x", 0), 0);
    EXPECT_EQ(q.In("x", -4), 0);
    EXPECT_FALSE(q.In(static_cast<const char*>(nullptr)));
    EXPECT_EQ(q.Out(nullptr, 5), 0);
    EXPECT_EQ(q.Out(buf, 0), 0);
    EXPECT_FALSE(q.Out(static_cast<char*>(nullptr)));
    EXPECT_EQ(q.Count(), 3);
}

TEST(CommQueueTest, ResizeDiscardsTheContent)
{
    TCommQueue q(64);
    q.In("hello", 5);
    // Setting the size it already has still empties the queue. Clear empties it too and keeps the
    // buffer.
    q.fSetBufSize(64);
    EXPECT_EQ(q.Count(), 0);
    EXPECT_TRUE(q.IsValid());
    q.In("hello", 5);
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
    EXPECT_TRUE(q.IsValid());
}

TEST(CommQueueTest, ReleasedBufferKeepsItsReportedLength)
{
    TCommQueue q(128);
    // Size 0 frees the buffer, yet BufSize still reports 128. In, Out, Count and Remain then all
    // report nothing until a later fSetBufSize(10) allocates again and gives Remain 9.
    q.fSetBufSize(0);
    EXPECT_FALSE(q.IsValid());
    EXPECT_EQ(q.BufSize(), 128);
    EXPECT_EQ(q.In("a", 1), 0);
    char c;
    EXPECT_FALSE(q.Out(&c));
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.Remain(), 0);
    q.fSetBufSize(10);
    EXPECT_EQ(q.Remain(), 9);
}

TEST(CommQueueTest, ConstructorSwallowsAnAllocationFailure)
{
    // The constructor does not throw when 1 << 60 bytes cannot be allocated. It leaves the queue
    // invalid and still reports the asked size.
    TCommQueue q(1L << 60);
    EXPECT_FALSE(q.IsValid());
    EXPECT_EQ(q.BufSize(), 1L << 60);
    EXPECT_EQ(q.Count(), 0);
}

TEST(CommQueueTest, FailedResizeRaisesOutOfMemoryAndKeepsTheOldBuffer)
{
    // The scoped thread locale fixes the language in which the exception text is checked.
    const TestSupport::ScopedThreadLocale english(1033);
    TCommQueue q(16);
    q.In("abc", 3);
    try {
        q.fSetBufSize(1L << 60);
        FAIL() << "no exception";
    } catch (const EComm32Error& e) {
        EXPECT_EQ(e.ErrorCode, OrvaneComm32::ecOutOfMemory);
        EXPECT_STREQ(e.what(), "Out of memory");
        EXPECT_TRUE(e.PortName.empty());
    }
    EXPECT_TRUE(q.IsValid());
    EXPECT_EQ(q.BufSize(), 16);
    EXPECT_EQ(q.Count(), 0);
    // The old 16-byte buffer survives the failed resize but loses its content. Of 17 bytes
    // offered, 15 are taken.
    EXPECT_EQ(q.In("abcdefghijklmnopq", 17), 15);
}

// One producer and one consumer on their own threads, as the engine uses the queue: every
// byte arrives once, in order.
TEST(CommQueueTest, OneProducerOneConsumerLoseNothing)
{
    // 999 bytes of room, 777-byte writes and 512-byte reads force partial In and Out calls
    // throughout. kTotal is 4194304 bytes.
    TCommQueue q(1000);
    constexpr long kTotal = 4 << 20;
    std::thread producer([&] {
        std::vector<char> block(777);
        long sent = 0;
        while (sent < kTotal) {
            const long n = std::min<long>(static_cast<long>(block.size()), kTotal - sent);
            // Each byte is (position * 31) % 251, so position 1 is 31 and position 9 is 279 % 251
            // = 28. A lost or repeated byte shifts every later position and shows up as
            // mismatches.
            for (long i = 0; i < n; ++i) block[static_cast<size_t>(i)] = static_cast<char>((sent + i) * 31 % 251);
            long done = 0;
            while (done < n) {
                // In returns how many bytes it took, so the rest is offered again, with a yield
                // while the queue is full.
                done += q.In(block.data() + done, n - done);
                if (done < n) std::this_thread::yield();
            }
            sent += n;
        }
    });
    long received = 0;
    long mismatches = 0;
    std::vector<char> buf(512);
    while (received < kTotal) {
        const long n = q.Out(buf.data(), static_cast<long>(buf.size()));
        for (long i = 0; i < n; ++i) {
            if (buf[static_cast<size_t>(i)] != static_cast<char>((received + i) * 31 % 251)) ++mismatches;
        }
        received += n;
        if (n == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(received, kTotal);
    EXPECT_EQ(mismatches, 0);
}

// The consumer empties the queue now and then while the producer goes on, as the engine's purges
// do. The producer stores numbered 4-byte words, whole, and then tells the last number stored:
// no word stored before a discard is read after it (no stale or phantom bytes come back), words
// come in order, and the queue never reports a part of a word.
TEST(CommQueueTest, DiscardWhileTheProducerRunsBringsNothingBack)
{
    TCommQueue q(4096);
    // 16777216 four-byte words, numbered from 1 so that word 0 never occurs and floor 0 is below
    // all of them.
    constexpr std::uint32_t kWords = 1 << 24;
    std::atomic<std::uint32_t> lastStored{0};
    std::thread producer([&] {
        std::uint32_t block[64];
        for (std::uint32_t next = 1; next <= kWords;) {
            // Only the producer adds, so the room it sees can only grow until it stores.
            const long room = q.Remain() / 4;
            if (room == 0) {
                std::this_thread::yield();
                continue;
            }
            // room is capped at 64, the block size, and at the words left. For example, Remain
            // 4095 gives room 1023 and a block of 64, and with 10 words left the block is 10.
            const long n = std::min<long>({room, 64, static_cast<long>(kWords - next + 1)});
            for (long i = 0; i < n; ++i) block[i] = next + static_cast<std::uint32_t>(i);
            // room was checked first and only grows, so In takes the whole block and never splits
            // a word.
            q.In(reinterpret_cast<const char*>(block), n * 4);
            next += static_cast<std::uint32_t>(n);
            // The number is published only after its word is in the queue, and the release pairs
            // with the consumer's acquire loads.
            lastStored.store(next - 1, std::memory_order_release);
        }
    });
    // Every word read from now on is later than this one.
    std::uint32_t floor = 0;
    long stale = 0, partWords = 0, discards = 0;
    char buffer[128];
    for (long round = 0;; ++round) {
        // finished is read before this round's Out, so once it is true every word is already
        // stored. An empty queue after the round then means nothing remains.
        const bool finished = lastStored.load(std::memory_order_acquire) == kWords;
        const long n = q.Out(buffer, sizeof buffer);
        if (n % 4 != 0) ++partWords;
        for (long at = 0; at + 4 <= n; at += 4) {
            std::uint32_t word;
            std::memcpy(&word, buffer + at, 4);
            // A word not above floor is a repeat, or a word stored before a discard that has come
            // back.
            if (word <= floor) ++stale;
            floor = word;
        }
        // Every seventh round (3, 10, 17, …) floor is raised to the last number stored before
        // Discard runs. Any of those words read later counts as stale, while words stored during
        // the discard are above floor either way.
        if (round % 7 == 3) {
            floor = std::max(floor, lastStored.load(std::memory_order_acquire));
            q.Discard();
            ++discards;
        }
        if (finished && q.Count() == 0) break;
        if (n == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(partWords, 0);
    // More than 1000 discards, and so over 7000 rounds, show that the discard really raced the
    // producer.
    EXPECT_GT(discards, 1000);
    EXPECT_EQ(q.Count(), 0);
}
