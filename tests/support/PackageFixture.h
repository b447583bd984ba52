#pragma once
// A package layer on a stand-in engine, active in the given mode, with its own notifications
// and the chained engine callback recorded.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "comm/TOrvaneCommPkg.h"
#include "tests/support/NotifyRecorder.h"
#include "tests/support/StandInEngine.h"

namespace TestSupport {

// Reads packages until ReadPackage returns 0 (so an empty package ends the list).
inline std::vector<Bytes> ReadPackages(OrvaneComm32::TCommPackage& package)
{
    std::vector<Bytes> packages;
    Bytes buf(package.PackageSize() + 1);  // never a size of 0, which only asks for the length
    while (const unsigned long n = package.ReadPackage(buf.data(), buf.size())) packages.emplace_back(buf.begin(), buf.begin() + n);
    return packages;
}

class PackageFixture : public ::testing::Test {
protected:
    void SetUp() override { Build(OrvaneComm32::cptFrameHeadTail); }

    // Replaces the package layer with a fresh one on the same engine.
    void Build(OrvaneComm32::TCommPackageType type, unsigned long packageSize = 4096)
    {
        package.reset();
        engine.OnCommNotify = recorder.ChainedCallback();
        package = std::make_unique<OrvaneComm32::TCommPackage>(&engine);
        package->OnNotify = recorder.PackageCallback();
        package->fSetPkgType(type);
        if (packageSize != package->PackageSize()) package->fSetPkgSz(packageSize);
        package->fSetActive(true);
    }

    // Each chunk becomes readable and is announced with EV_RXCHAR, one after the other.
    void Receive(std::initializer_list<Bytes> chunks)
    {
        for (const Bytes& chunk : chunks) {
            engine.Feed(chunk);
            engine.Notify(OrvaneComm32::EV_RXCHAR);
        }
    }

    std::vector<Bytes> ReadAll() { return ReadPackages(*package); }

    unsigned long Write(const Bytes& payload) { return package->WritePackage(payload.data(), payload.size()); }

    NotifyRecorder recorder;
    StandInEngine engine;
    std::unique_ptr<OrvaneComm32::TCommPackage> package;
};

}  // namespace TestSupport
