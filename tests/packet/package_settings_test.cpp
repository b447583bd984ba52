// The setters: which drop the queued packages, the frame being assembled and the package being
// sent, which keep them, and what a refused or failed resize leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "tests/support/PackageFixture.h"

using namespace OrvaneComm32;
using TestSupport::Bytes;

namespace {

// Sets up work at every stage of the layer, then drains it, to show which setters discard it.
class PackageSettingsTest : public TestSupport::PackageFixture {
protected:
    // A received package queued, a frame half assembled, a package half sent and one queued.
    void FillEveryStage()
    {
        // Queues package {1} and leaves frame 2 half assembled.
        Receive({{0xEB, 1, 0xEE, 0xEB, 2}});
        // With one byte accepted per write, package {5, 6} is left half sent with package {7}
        // queued behind it; the bytes still owed are the ones listed in kept.sent.
        engine.SetWriteLimit(1);
        Write({5, 6});
        Write({7});
        engine.TakeWritten();
        engine.SetWriteLimit(TestSupport::StandInEngine::kUnlimited);
    }

    struct Survivors {
        std::vector<Bytes> received;
        Bytes sent;
    };

    Survivors Drain()
    {
        Survivors s;
        // Completes the half frame with 3 EE, then two output-empty events send the rest in flight
        // and the queued package.
        Receive({{3, 0xEE}});
        s.received = ReadAll();
        engine.Notify(EV_TXEMPTY);
        engine.Notify(EV_TXEMPTY);
        s.sent = engine.TakeWritten();
        return s;
    }
};

TEST_F(PackageSettingsTest, SettersThatResetAndSettersThatKeep)
{
    struct Case {
        const char* name;
        std::function<void(TCommPackage&)> change;
        bool resets;
    } cases[] = {
        {"Active again", [](TCommPackage& p) { p.fSetActive(true); }, true},
        {"PackageType, same value", [](TCommPackage& p) { p.fSetPkgType(cptFrameHeadTail); }, true},
        {"QueueSize", [](TCommPackage& p) { p.fSetQSize(8); }, true},
        {"PackageSize", [](TCommPackage& p) { p.fSetPkgSz(100); }, true},
        {"PackageInterval", [](TCommPackage& p) { p.fSetPkgInterval(10); }, false},
        {"DoubleFrameMark", [](TCommPackage& p) { p.fSetDblFrameMark(false); }, false},
        {"framing byte", [](TCommPackage& p) { p.FrameCtrl = 0x10; }, false},
    };
    // If nothing is reset, the drain yields {1}, {2, 3} on the receive side and 6 EE followed by
    // EB 7 EE on the send side.
    const Survivors kept{{{1}, {2, 3}}, {6, 0xEE, 0xEB, 7, 0xEE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Build(cptFrameHeadTail);
        FillEveryStage();
        c.change(*package);
        // Every one of these setters leaves the layer active, including those that reset it.
        EXPECT_TRUE(package->Active());
        const Survivors s = Drain();
        EXPECT_EQ(s.received, c.resets ? std::vector<Bytes>{} : kept.received);
        EXPECT_EQ(s.sent, c.resets ? Bytes{} : kept.sent);
    }
}

TEST_F(PackageSettingsTest, ResizingWhileInactiveEmptiesTheQueues)
{
    Receive({{0xEB, 1, 0xEE}});
    package->fSetActive(false);
    package->fSetPkgSz(64);
    package->fSetActive(true);
    // Changing the size while inactive still empties the queues, and the new size is kept after
    // reactivation.
    EXPECT_TRUE(ReadAll().empty());
    EXPECT_EQ(package->PackageSize(), 64u);
}

TEST_F(PackageSettingsTest, PackageSizesBeyondASlotAreRefusedUntouched)
{
    Receive({{0xEB, 1, 0xEE}});
    for (unsigned long size : {TCommPackage::MaxPackageSize + 1, 0xFFFFFFFFul, static_cast<unsigned long>(-1)}) {
        // Sizes above MaxPackageSize throw before anything changes: the size stays 4096, the layer
        // stays active and the queued package survives.
        EXPECT_THROW(package->fSetPkgSz(size), std::length_error) << size;
    }
    EXPECT_EQ(package->PackageSize(), 4096u);
    EXPECT_TRUE(package->Active());
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{1}}));
}

TEST_F(PackageSettingsTest, FailedResizeLeavesTheLayerInactiveUntilAResizeSucceeds)
{
    EXPECT_THROW(package->fSetQSize(0x7FFFFFFF), std::bad_alloc);
    // The failed allocation leaves the layer inactive, and fSetActive(true) cannot bring it back
    // until a resize succeeds.
    EXPECT_FALSE(package->Active());
    package->fSetActive(true);
    EXPECT_FALSE(package->Active());
    unsigned char buf[8] = {1};
    EXPECT_EQ(package->WritePackage(buf, 1), 0u);
    EXPECT_EQ(package->ReadPackage(buf, sizeof buf), 0u);
    recorder.Take();
    Receive({{0xEB, 1, 0xEE}});
    engine.Notify(EV_TXEMPTY);
    // One entry for the receive and one for the output-empty event, both from the chained
    // callback.
    EXPECT_EQ(recorder.Take().size(), 2u);  // chained only

    package->fSetQSize(16);
    package->fSetActive(true);
    // Only after a resize succeeds does activation take effect again.
    ASSERT_TRUE(package->Active());
    Receive({{0xEB, 2, 0xEE}});
    // The bytes that came while the layer was inactive waited in the engine.
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{1}, {2}}));
}

}  // namespace
