// The encoder, the send step and WritePackage, driven through a stand-in engine.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "tests/support/PackageFixture.h"

using Rtl::TCommNotifyEvent;
using Rtl::TObject;

using namespace OrvaneComm32;
using TestSupport::Bytes;
using TestSupport::NotifyRecorder;

namespace {

// Adds a builder for the fixed-size records that compatible-mode writes take.
class PackageSendTest : public TestSupport::PackageFixture {
protected:
    // A compatible-mode record: the length field, then PackageSize payload bytes.
    Bytes Record(std::uint32_t length, const Bytes& payload)
    {
        // The record is the 4-byte length followed by a full PackageSize payload area, zero-padded
        // past the given payload.
        Bytes record(package->PackageSize() + 4, 0);
        std::memcpy(record.data(), &length, sizeof length);
        std::copy(payload.begin(), payload.end(), record.begin() + 4);
        return record;
    }
};

// Payload bytes equal to head, tail or control are preceded by control, and the doubled option
// writes head and tail twice. In the third case EC becomes EC EC and EE becomes EC EE.
TEST_F(PackageSendTest, EncodesFramesWithEscapesAndOptionalDoubledMarks)
{
    struct Case {
        Bytes payload;
        bool doubled;
        Bytes wire;
    } cases[] = {
        {{0x01, 0xEB, 0x02}, false, {0xEB, 0x01, 0xEC, 0xEB, 0x02, 0xEE}},
        {{0x01, 0xEB, 0x02}, true, {0xEB, 0xEB, 0x01, 0xEC, 0xEB, 0x02, 0xEE, 0xEE}},
        {{0xEC, 0xEE, 0x00}, false, {0xEB, 0xEC, 0xEC, 0xEC, 0xEE, 0x00, 0xEE}},
    };
    for (const auto& c : cases) {
        package->fSetDblFrameMark(c.doubled);
        EXPECT_EQ(Write(c.payload), c.payload.size());
        EXPECT_EQ(engine.TakeWritten(), c.wire);
    }
    package->fSetDblFrameMark(false);
    package->FrameHead = 0x7E;
    package->FrameTail = 0x7F;
    package->FrameCtrl = 0x7D;
    Write({0x7E, 0xEB, 0x7D, 0x7F});
    // With the framing bytes changed, EB is plain data and only 7E, 7D and 7F are escaped.
    EXPECT_EQ(engine.TakeWritten(), (Bytes{0x7E, 0x7D, 0x7E, 0xEB, 0x7D, 0x7D, 0x7D, 0x7F, 0x7F}));
}

TEST_F(PackageSendTest, SilenceModeSendsThePayloadUnframed)
{
    // In silence mode the payload goes out as raw bytes, without marks or escapes.
    Build(cptFrameTimeout);
    EXPECT_EQ(Write({0xEB, 0x01, 0xEE}), 3u);
    EXPECT_EQ(engine.TakeWritten(), (Bytes{0xEB, 0x01, 0xEE}));
}

TEST_F(PackageSendTest, WritePackageCutsToPackageSizeAndRefusesNothingToSend)
{
    for (unsigned long packageSize : {8ul, 100ul}) {
        SCOPED_TRACE(packageSize);
        Build(cptFrameHeadTail, packageSize);
        Bytes payload(packageSize + 1, 0x33);
        // A payload one byte longer than PackageSize is cut: the return value and the wire both
        // hold PackageSize bytes.
        EXPECT_EQ(Write(payload), packageSize);
        Bytes wire{0xEB};
        wire.insert(wire.end(), packageSize, 0x33);
        wire.push_back(0xEE);
        EXPECT_EQ(engine.TakeWritten(), wire);
    }
    // A null buffer, a zero length or an inactive layer all return 0 and write nothing.
    EXPECT_EQ(package->WritePackage(nullptr, 5), 0u);
    const unsigned char one = 1;
    EXPECT_EQ(package->WritePackage(&one, 0), 0u);
    package->fSetActive(false);
    EXPECT_EQ(package->WritePackage(&one, 1), 0u);
    EXPECT_TRUE(engine.TakeWritten().empty());
}

TEST_F(PackageSendTest, SendStepHandsTheRestOverAtEachOutputEmptyEvent)
{
    // The engine takes at most three bytes per write, so only EB 1 2 of the six-byte frame goes
    // out at first.
    engine.SetWriteLimit(3);
    Write({1, 2, 3, 4});
    EXPECT_EQ(engine.TakeWritten(), (Bytes{0xEB, 1, 2}));
    Write({5});  // queued behind the package still being sent
    EXPECT_EQ(engine.TakeWritten(), (Bytes{3, 4, 0xEE}));
    recorder.Take();
    // The step that completes a package ends there, even though the engine took it whole.
    engine.Notify(EV_TXEMPTY);
    // The output-empty event then sends the whole queued frame. Bit 4 is raised because that step
    // left the send queue empty.
    EXPECT_EQ(engine.TakeWritten(), (Bytes{0xEB, 5, 0xEE}));
    EXPECT_EQ(recorder.Take(), (std::vector<NotifyRecorder::Entry>{{NotifyRecorder::Package, 4}, {NotifyRecorder::Chained, 4}}));
    // With nothing left, a further output-empty event writes nothing.
    engine.Notify(EV_TXEMPTY);
    EXPECT_TRUE(engine.TakeWritten().empty());
}

TEST_F(PackageSendTest, SendQueueHoldsFifteenBehindThePackageInFlight)
{
    // With the engine taking nothing, the layer accepts sixteen packages, one in flight and
    // fifteen queued, and refuses the seventeenth.
    engine.SetWriteLimit(0);
    for (unsigned char i = 0; i < 16; ++i) EXPECT_EQ(Write({i}), 1u) << int(i);
    EXPECT_EQ(Write({16}), 0u);
    engine.SetWriteLimit(TestSupport::StandInEngine::kUnlimited);
    recorder.Take();
    Bytes wire;
    for (int step = 0; step < 16; ++step) {
        engine.Notify(EV_TXEMPTY);
        const Bytes part = engine.TakeWritten();
        wire.insert(wire.end(), part.begin(), part.end());
    }
    Bytes expected;
    for (unsigned char i = 0; i < 16; ++i) expected.insert(expected.end(), {0xEB, i, 0xEE});
    EXPECT_EQ(wire, expected);
    // Bit 4 only after the step that emptied the send queue; a notification of 0 is never raised.
    std::vector<NotifyRecorder::Entry> expectedNotes(15, {NotifyRecorder::Chained, EV_TXEMPTY});
    expectedNotes.push_back({NotifyRecorder::Package, EV_TXEMPTY});
    expectedNotes.push_back({NotifyRecorder::Chained, EV_TXEMPTY});
    EXPECT_EQ(recorder.Take(), expectedNotes);
}

TEST_F(PackageSendTest, PurgeWriteDropsQueuedPackagesAndTheRestInFlight)
{
    // With two bytes per write, the unsent tail 2 3 EE and the queued package {4} are both dropped
    // by the purge, and the engine's own purge is called once.
    engine.SetWriteLimit(2);
    Write({1, 2, 3});
    Write({4});
    engine.TakeWritten();
    package->PurgeWrite();
    EXPECT_EQ(engine.PurgeWrites(), 1);
    engine.SetWriteLimit(TestSupport::StandInEngine::kUnlimited);
    engine.Notify(EV_TXEMPTY);
    EXPECT_TRUE(engine.TakeWritten().empty());
    Write({5});
    EXPECT_EQ(engine.TakeWritten(), (Bytes{0xEB, 5, 0xEE}));
    package->fSetActive(false);
    package->PurgeWrite();
    // The engine purge is requested even while the layer is inactive.
    EXPECT_EQ(engine.PurgeWrites(), 1);
}

TEST_F(PackageSendTest, CompatibleModeQueuesWholeRecords)
{
    for (unsigned long packageSize : {8ul, 4096ul}) {
        SCOPED_TRACE(packageSize);
        Build(cptCompatiblePkg, packageSize);
        const Bytes record = Record(2, {0x01, 0xEB});
        // WritePackage takes one record and returns 1, and the frame holds only Length payload
        // bytes, here 01 and an escaped EB.
        EXPECT_EQ(package->WritePackage(record.data(), 0), 1u);
        EXPECT_EQ(engine.TakeWritten(), (Bytes{0xEB, 0x01, 0xEC, 0xEB, 0xEE}));
        EXPECT_EQ(package->WritePackage(Record(0, {}).data(), 0), 1u);
        EXPECT_EQ(engine.TakeWritten(), (Bytes{0xEB, 0xEE}));
        // A length beyond PackageSize sends the first PackageSize bytes.
        const Bytes full(packageSize, 0x44);
        // An all-ones length is cut to PackageSize bytes.
        EXPECT_EQ(package->WritePackage(Record(0xFFFFFFFF, full).data(), 0), 1u);
        Bytes wire{0xEB};
        wire.insert(wire.end(), full.begin(), full.end());
        wire.push_back(0xEE);
        EXPECT_EQ(engine.TakeWritten(), wire);
        EXPECT_EQ(package->WritePackage(nullptr, 0), 0u);

        engine.SetWriteLimit(0);
        // As in framed mode, one record in flight plus fifteen queued are accepted and the
        // seventeenth is refused.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(package->WritePackage(record.data(), 0), 1u);
        EXPECT_EQ(package->WritePackage(record.data(), 0), 0u);
        engine.SetWriteLimit(TestSupport::StandInEngine::kUnlimited);
    }
}

TEST_F(PackageSendTest, NotificationBitsAndTheChainedCallback)
{
    using E = NotifyRecorder::Entry;
    // In each case the engine raises engineBits after the bytes are fed. The layer's notification
    // copies the other bits and keeps bit 1 only when a package waits, so 0x01 with no whole
    // package raises nothing. Bit 4 is kept because the send queue starts empty. In silence mode
    // bit 1 is dropped, turning 0x09 into 0x08, and an inactive layer only chains.
    constexpr auto P = NotifyRecorder::Package;
    constexpr auto C = NotifyRecorder::Chained;
    struct Case {
        const char* name;
        TCommPackageType type;
        bool active;
        Bytes received;
        int engineBits;
        std::vector<E> expected;
    } cases[] = {
        {"package waits, other bits copied", cptFrameHeadTail, true, {0xEB, 1, 0xEE}, 0x81, {{P, 0x81}, {C, 0x81}}},
        {"no package yet: nothing raised", cptFrameHeadTail, true, {0xEB, 1}, 0x01, {{C, 0x01}}},
        {"other bits alone", cptFrameHeadTail, true, {}, 0x38, {{P, 0x38}, {C, 0x38}}},
        {"send queue empty", cptFrameHeadTail, true, {}, 0x04, {{P, 0x04}, {C, 0x04}}},
        {"both bits", cptCompatiblePkg, true, {0xEB, 0xEE}, 0x05, {{P, 0x05}, {C, 0x05}}},
        {"silence mode leaves bit 1 to the timer", cptFrameTimeout, true, {0xEB, 1, 0xEE}, 0x09, {{P, 0x08}, {C, 0x09}}},
        {"inactive: chained only", cptFrameHeadTail, false, {0xEB, 1, 0xEE}, 0x85, {{C, 0x85}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.type);
        package->fSetPkgInterval(3600 * 1000);
        package->fSetActive(c.active);
        engine.Feed(c.received);
        recorder.Take();
        engine.Notify(c.engineBits);
        // What the notification raised is told on this thread. In silence mode the timer thread
        // may also end a package of the fed bytes, on its own thread: each of the settings above
        // wakes it, and a pass that finds no new bytes after one that read them ends the package.
        EXPECT_EQ(recorder.TakeToldHere(), c.expected);
        // When the layer raises a notification, the sender is the layer itself.
        if (c.expected.front().first == P) {
            EXPECT_EQ(recorder.LastSender(), package.get());
        }
    }
}

TEST_F(PackageSendTest, ChainedCallbackRunsEvenWhenTheLayersHandlerThrows)
{
    struct Thrower {
        void OnPackage(TObject*, int) { throw std::runtime_error("handler failed"); }
    } thrower;
    package->OnNotify = TCommNotifyEvent::Bind<&Thrower::OnPackage>(&thrower);
    engine.Feed({0xEB, 1, 0xEE});
    // The exception from the layer's handler passes out of Notify, yet the chained callback has
    // already received the event.
    EXPECT_THROW(engine.Notify(EV_RXCHAR), std::runtime_error);  // the engine discards it
    EXPECT_EQ(recorder.Take(), (std::vector<NotifyRecorder::Entry>{{NotifyRecorder::Chained, EV_RXCHAR}}));
}

TEST_F(PackageSendTest, DestructionPutsTheChainedCallbackBack)
{
    package.reset();
    recorder.Take();
    engine.Feed({0xEB, 1, 0xEE});
    // After the layer is destroyed, the engine's events go straight to the chained callback with
    // their bits unchanged.
    engine.Notify(0x81);
    EXPECT_EQ(recorder.Take(), (std::vector<NotifyRecorder::Entry>{{NotifyRecorder::Chained, 0x81}}));
}

}  // namespace
