// The head/tail receiver and ReadPackage, driven through a stand-in engine.
#include <gtest/gtest.h>

#include "tests/support/PackageFixture.h"

using namespace OrvaneComm32;
using TestSupport::Bytes;
using TestSupport::NotifyRecorder;

namespace {

// Uses the shared fixture's package layer, engine and notification recorder unchanged.
class PackageReceiveTest : public TestSupport::PackageFixture {};

TEST_F(PackageReceiveTest, HeadTailFramesInAnySplit)
{
    // Head is 0xEB, tail 0xEE and control 0xEC, and a control byte makes the next byte data. For
    // "every framing byte escaped", EB opens the frame, EC EB gives EB, EC EC gives EC and EC EE
    // gives EE, and the final EE closes the package {EB, EC, EE}. A head inside a frame drops what
    // was gathered, and bytes outside a frame, an escaped head among them, are discarded.
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<Bytes> packages;
    } cases[] = {
        {"escaped tail", {{0xEB, 0x01, 0xEC, 0xEE, 0x02, 0xEE}}, {{0x01, 0xEE, 0x02}}},
        {"split after the escape", {{0xEB, 0x01, 0xEC}, {0xEE, 0x02, 0xEE}}, {{0x01, 0xEE, 0x02}}},
        {"every framing byte escaped", {{0xEB, 0xEC, 0xEB, 0xEC, 0xEC, 0xEC, 0xEE, 0xEE}}, {{0xEB, 0xEC, 0xEE}}},
        {"escaped head after a split", {{0xEB, 0x01, 0xEC}, {0xEB, 0xEE}}, {{0x01, 0xEB}}},
        {"head inside a frame starts again", {{0xEB, 0x01, 0xEB, 0x02, 0xEE}}, {{0x02}}},
        {"escaped head outside a frame", {{0xEC, 0xEB, 0x01, 0xEE}}, {}},
        {"escape outside a frame across reads", {{0xEC}, {0xEB, 0x01, 0xEE}}, {}},
        {"doubled marks", {{0xEB, 0xEB, 0x01, 0xEE, 0xEE}}, {{0x01}}},
        {"bytes outside frames dropped", {{0x05, 0xEE, 0xEB, 0x03, 0xEE, 0x07}}, {{0x03}}},
        {"tail never comes", {{0xEB, 0x01, 0x02}}, {}},
        {"frame over three reads", {{0xEB, 0x01}, {0x02}, {0x03, 0xEE}}, {{0x01, 0x02, 0x03}}},
        {"two frames in one read", {{0xEB, 0x01, 0xEE, 0xEB, 0x02, 0xEE}}, {{0x01}, {0x02}}},
    };
    // Build makes a fresh layer for each case so no escape or frame state leaks between cases,
    // while the separate Receive calls within a case prove that this state carries across reads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Build(cptFrameHeadTail);
        for (const Bytes& chunk : c.chunks) Receive({chunk});
        EXPECT_EQ(ReadAll(), c.packages);
    }
}

TEST_F(PackageReceiveTest, ChangedFramingBytesApplyToTheNextByte)
{
    // A changed framing byte applies from the next byte handled. 01 EE 7D gives {01, EE}, because
    // EE is plain data once the tail is 7D. After head becomes 7E and control 7C, EB is data and
    // 7C escapes 7E, giving {EB, 7E}.
    Receive({{0xEB, 0x01}});
    package->FrameTail = 0x7D;
    Receive({{0xEE, 0x7D}});
    package->FrameHead = 0x7E;
    package->FrameCtrl = 0x7C;
    Receive({{0x7E, 0xEB, 0x7C, 0x7E, 0x7D}});
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{0x01, 0xEE}, {0xEB, 0x7E}}));
}

TEST_F(PackageReceiveTest, EmptyPackageIsAnnouncedAndRemovedByReading)
{
    // An empty frame still queues a package, announced with bit 1 before the chained callback
    // runs.
    Receive({{0xEB, 0xEE}});
    EXPECT_EQ(recorder.Take(), (std::vector<NotifyRecorder::Entry>{{NotifyRecorder::Package, 1}, {NotifyRecorder::Chained, 1}}));
    unsigned char buf[8];
    EXPECT_EQ(package->ReadPackage(buf, sizeof buf), 0u);
    // Gone: a later byte event finds no package to announce.
    Receive({{0x00}});
    EXPECT_EQ(recorder.Take(), (std::vector<NotifyRecorder::Entry>{{NotifyRecorder::Chained, 1}}));
}

TEST_F(PackageReceiveTest, OversizeFramesAreCutToPackageSize)
{
    struct Case {
        unsigned long packageSize;
        std::size_t payload;
    } cases[] = {{8, 18}, {27, 40}, {4096, 5000}, {0, 3}};
    // Bytes beyond PackageSize are dropped, so size 8 with 18 payload bytes keeps bytes 0 to 7.
    // ReadPackage with a null buffer reports that length, and the real read writes exactly that
    // many bytes, leaving the 0xCC guard after them untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packageSize);
        Build(cptFrameHeadTail, c.packageSize);
        Bytes frame{0xEB};
        Bytes payload;
        for (std::size_t i = 0; i < c.payload; ++i) payload.push_back(static_cast<unsigned char>(i % 200));
        frame.insert(frame.end(), payload.begin(), payload.end());
        frame.push_back(0xEE);
        recorder.Take();
        Receive({frame});
        EXPECT_EQ(recorder.Take().front(), (NotifyRecorder::Entry{NotifyRecorder::Package, 1}));
        Bytes buf(c.packageSize + 32, 0xCC);
        EXPECT_EQ(package->ReadPackage(nullptr, 0), c.packageSize);
        ASSERT_EQ(package->ReadPackage(buf.data(), buf.size()), c.packageSize);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + c.packageSize, payload.begin()));
        EXPECT_EQ(buf[c.packageSize], 0xCC);
    }
}

TEST_F(PackageReceiveTest, FullQueueDropsTheSixteenthPackage)
{
    Bytes frames;
    for (unsigned char i = 0; i < 16; ++i) frames.insert(frames.end(), {0xEB, i, 0xEE});
    // Sixteen frames arrive in one read, but the 16-slot queue keeps only fifteen, so the frame
    // numbered 15 is lost.
    Receive({frames});
    const auto packages = ReadAll();
    ASSERT_EQ(packages.size(), 15u);
    for (unsigned char i = 0; i < 15; ++i) EXPECT_EQ(packages[i], Bytes{i});
    // The notification still says a package waits.
    EXPECT_EQ(recorder.Take().front(), (NotifyRecorder::Entry{NotifyRecorder::Package, 1}));
}

TEST_F(PackageReceiveTest, ReadPackageWithShortNullOrEmptyBuffers)
{
    Receive({{0xEB, 1, 2, 3, 4, 5, 0xEE}, {0xEB, 6, 0xEE}});
    unsigned char buf[8] = {};
    // A null buffer or a zero length only reports the oldest length. A short buffer takes as many
    // bytes as fit and removes the package, and an empty queue reports 0.
    EXPECT_EQ(package->ReadPackage(nullptr, 100), 5u);  // length of the oldest, left queued
    EXPECT_EQ(package->ReadPackage(buf, 0), 5u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(package->ReadPackage(buf, 3), 3u);  // the rest of the package is lost
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(package->ReadPackage(buf, sizeof buf), 1u);
    EXPECT_EQ(buf[0], 6);
    EXPECT_EQ(package->ReadPackage(buf, sizeof buf), 0u);
    EXPECT_EQ(package->ReadPackage(nullptr, 0), 0u);
}

TEST_F(PackageReceiveTest, InactiveLayerReadsNothingAndOnlyChains)
{
    // The package queued while active is not handed out once the layer is inactive, and the engine
    // is no longer read: ReadCalls stays at the two reads of the first pass.
    Receive({{0xEB, 1, 0xEE}});
    package->fSetActive(false);
    recorder.Take();
    Receive({{0xEB, 2, 0xEE}});
    unsigned char buf[8];
    EXPECT_EQ(package->ReadPackage(buf, sizeof buf), 0u);
    EXPECT_EQ(package->ReadPackage(nullptr, 0), 0u);
    EXPECT_EQ(recorder.Take(), (std::vector<NotifyRecorder::Entry>{{NotifyRecorder::Chained, 1}}));
    EXPECT_EQ(engine.ReadCalls(), 2);  // one pass, while active: the read and the empty read
}

TEST_F(PackageReceiveTest, PurgeReadDropsPackagesButKeepsTheFrameBeingAssembled)
{
    // The complete package {1} is dropped, while the open frame holding 2 goes on and is completed
    // by 3 EE. The bytes still waiting in the engine never reach a package.
    Receive({{0xEB, 1, 0xEE, 0xEB, 2}});
    engine.Feed({9, 9});  // still in the engine
    package->PurgeRead();
    EXPECT_EQ(engine.PurgeReads(), 1);
    Receive({{3, 0xEE}});
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{2, 3}}));
    package->fSetActive(false);
    package->PurgeRead();
    // PurgeRead still reaches the engine while the layer is inactive.
    EXPECT_EQ(engine.PurgeReads(), 1);
}

TEST_F(PackageReceiveTest, CompatibleModeHandsOutWholeRecords)
{
    for (unsigned long packageSize : {8ul, 4096ul}) {
        SCOPED_TRACE(packageSize);
        Build(cptCompatiblePkg, packageSize);
        Receive({{0xEB, 1, 0xEC, 0xEE, 2, 0xEE}});
        // Exactly one record long, so that a byte too many is caught by the address checker.
        Bytes record(packageSize + 4, 0xCC);
        // In compatible mode a null buffer reports 0 instead of a length, and a buffer with length
        // 0 receives one whole record: the return value 1 counts records.
        EXPECT_EQ(package->ReadPackage(nullptr, 0), 0u);
        ASSERT_EQ(package->ReadPackage(record.data(), 0), 1u);
        TCommPackageHead head;
        std::memcpy(&head, record.data(), sizeof head);
        EXPECT_EQ(head.Length, 3u);
        // The payload starts after the 4-byte length field, with the escape already removed from
        // 0xEE.
        EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 7), (Bytes{1, 0xEE, 2}));
        EXPECT_EQ(package->ReadPackage(record.data(), 0), 0u);
    }
}

}  // namespace
