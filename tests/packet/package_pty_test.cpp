// The package layer on a real engine over a pseudo-terminal pair; the test is the far end of
// the line and writes and reads it raw.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

#include "comm/TOrvaneCommPkg.h"
#include "tests/support/PackageFixture.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

using namespace OrvaneComm32;
using TestSupport::Bytes;
using TestSupport::NotifyRecorder;

namespace {

std::string Line(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A layer on COM7 of a private device directory, which links to the slave end.
class PackagePtyTest : public ::testing::Test {
protected:
    void Open(TCommPackageType type)
    {
        dir.Symlink(pty.SlavePath(), "COM7");
        engine.fSetPort(7);
        engine.OnCommNotify = recorder.ChainedCallback();
        package = std::make_unique<TCommPackage>(&engine);
        package->OnNotify = recorder.PackageCallback();
        package->fSetPkgType(type);
        engine.Open();
        package->fSetActive(true);
    }

    // As the component closes: the port first, then the layer.
    void TearDown() override
    {
        engine.Close();
        if (package) package->fSetActive(false);
    }

    std::vector<Bytes> ReadAll() { return TestSupport::ReadPackages(*package); }

    TestSupport::PtyPair pty;
    TestSupport::TempDir dir;
    TestSupport::ScopedEnv deviceDir{"ORVANECOMM_DEVICE_DIR", dir.Path()};
    NotifyRecorder recorder;
    TComm32 engine;
    std::unique_ptr<TCommPackage> package;
};

TEST_F(PackagePtyTest, FramesFromTheLineBecomePackages)
{
    Open(cptFrameHeadTail);
    pty.Send(Line({0x05, 0xEB, 0x01, 0xEC, 0xEE, 0x02, 0xEE, 0xEB, 0x03}));
    ASSERT_TRUE(recorder.WaitForPackage(1, EV_RXCHAR));
    pty.Send(Line({0x04, 0xEE}));
    ASSERT_TRUE(recorder.WaitForPackage(2, EV_RXCHAR));
    engine.Close();  // no notification comes after this but the close's own, 0x38, both ways
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{0x01, 0xEE, 0x02}, {0x03, 0x04}}));
    // For each engine event the layer's notification comes first, then the chained one.
    const auto notes = recorder.Take();
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes.back(), (NotifyRecorder::Entry{NotifyRecorder::Chained, EV_MODEM_LINES}));
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
        if (notes[i].first != NotifyRecorder::Package) continue;
        EXPECT_EQ(notes[i + 1].first, NotifyRecorder::Chained);
        EXPECT_EQ(notes[i + 1].second & ~(EV_RXCHAR | EV_TXEMPTY), notes[i].second & ~(EV_RXCHAR | EV_TXEMPTY));
    }
}

TEST_F(PackagePtyTest, PackagesGoOutFramedWithDoubledMarks)
{
    Open(cptFrameHeadTail);
    package->fSetDblFrameMark(true);
    const Bytes a{0x01, 0xEB, 0x02}, b{0xEE};
    EXPECT_EQ(package->WritePackage(a.data(), a.size()), 3u);
    EXPECT_EQ(package->WritePackage(b.data(), b.size()), 1u);
    const Bytes wire{0xEB, 0xEB, 0x01, 0xEC, 0xEB, 0x02, 0xEE, 0xEE, 0xEB, 0xEB, 0xEC, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(pty.Receive(wire.size()), Line(wire));
}

TEST_F(PackagePtyTest, SilenceModeBothWays)
{
    Open(cptFrameTimeout);
    package->fSetPkgInterval(30);
    pty.Send(Line({0xEB, 0x01, 0x02}));
    ASSERT_TRUE(recorder.WaitForPackage(1, EV_RXCHAR));
    EXPECT_EQ(ReadAll(), (std::vector<Bytes>{{0xEB, 0x01, 0x02}}));
    const Bytes out{0xEE, 0x10, 0xEB};
    EXPECT_EQ(package->WritePackage(out.data(), out.size()), 3u);
    EXPECT_EQ(pty.Receive(out.size()), Line(out));
}

// Many packages each way, every one checked: the send step goes on at each output-empty event
// and WritePackage waits for room only through the layer's own notification.
TEST_F(PackagePtyTest, ManyPackagesBothWays)
{
    Open(cptFrameHeadTail);
    std::mt19937 random(7);
    std::vector<Bytes> payloads(300);
    for (Bytes& p : payloads) {
        p.resize(1 + random() % 300);
        for (unsigned char& b : p) b = static_cast<unsigned char>(random() % 4 ? random() : 0xEB + random() % 4);
    }

    // Out: the far end decodes with a layer of its own.
    std::vector<Bytes> arrived;
    // Joined on every way out, so that a failed wait below reports instead of aborting.
    std::jthread farEnd([&] {
        TestSupport::StandInEngine lineEngine;
        TCommPackage decoder(&lineEngine);
        decoder.fSetPkgType(cptFrameHeadTail);
        decoder.fSetActive(true);
        while (arrived.size() < payloads.size()) {
            const std::string part = pty.Receive(1, 10000);
            if (part.empty()) break;
            lineEngine.Feed(Bytes(part.begin(), part.end()));
            lineEngine.Notify(EV_RXCHAR);
            for (Bytes& p : TestSupport::ReadPackages(decoder)) arrived.push_back(std::move(p));
        }
    });
    std::size_t emptied = 0;
    for (std::size_t i = 0; i < payloads.size();) {
        if (package->WritePackage(payloads[i].data(), payloads[i].size()) != 0) {
            ++i;
            continue;
        }
        ASSERT_TRUE(recorder.WaitForPackage(++emptied, EV_TXEMPTY))
            << "send queue full and never emptied, " << i << " packages written";
    }
    farEnd.join();
    EXPECT_EQ(arrived, payloads);

    // In: the far end keeps a few frames ahead of what the layer handed out.
    TestSupport::StandInEngine encoderEngine;
    TCommPackage encoder(&encoderEngine);
    encoder.fSetPkgType(cptFrameHeadTail);
    encoder.fSetActive(true);
    std::vector<Bytes> received;
    std::size_t sent = 0;
    recorder.Take();
    std::size_t announced = 0;
    while (received.size() < payloads.size()) {
        for (; sent < payloads.size() && sent < received.size() + 8; ++sent) {
            encoder.WritePackage(payloads[sent].data(), payloads[sent].size());
            pty.Send(Line(encoderEngine.TakeWritten()));
        }
        ASSERT_TRUE(recorder.WaitForPackage(++announced, EV_RXCHAR)) << received.size() << " packages came";
        for (Bytes& p : ReadAll()) received.push_back(std::move(p));
    }
    EXPECT_EQ(received, payloads);
}

}  // namespace
