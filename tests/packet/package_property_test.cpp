// Any payload that the layer sends in mode cptFrameHeadTail comes back as itself from its own
// receiver, whatever the framing bytes (three different ones), with or without doubled marks,
// and however the line's bytes are split into engine reads.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/PackageFixture.h"

using namespace OrvaneComm32;
using TestSupport::Bytes;

namespace {

class PackagePropertyTest : public TestSupport::PackageFixture {};

TEST_F(PackagePropertyTest, EncodedPackagesDecodeToThemselvesInAnySplit)
{
    std::mt19937 random(20240611);  // fixed: a failing round comes back on every run
    auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };

    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        unsigned char marks[3];
        marks[0] = static_cast<unsigned char>(below(256));
        do marks[1] = static_cast<unsigned char>(below(256));
        while (marks[1] == marks[0]);
        do marks[2] = static_cast<unsigned char>(below(256));
        while (marks[2] == marks[0] || marks[2] == marks[1]);
        package->FrameHead = marks[0];
        package->FrameTail = marks[1];
        package->FrameCtrl = marks[2];
        package->fSetDblFrameMark(below(2) == 1);

        // A few packages on one line, their bytes often framing bytes.
        std::vector<Bytes> sent(1 + below(4));
        Bytes line;
        for (Bytes& payload : sent) {
            payload.resize(1 + below(300));
            for (unsigned char& b : payload) b = below(2) ? marks[below(3)] : static_cast<unsigned char>(below(256));
            ASSERT_EQ(Write(payload), payload.size());
            const Bytes wire = engine.TakeWritten();
            line.insert(line.end(), wire.begin(), wire.end());
        }

        engine.SetReadLimit(1 + below(64));
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t n = std::min<std::size_t>(line.size() - at, 1 + below(below(2) ? 4 : 200));
            Receive({Bytes(line.begin() + at, line.begin() + at + n)});
            at += n;
        }
        EXPECT_EQ(ReadAll(), sent);
    }
}

}  // namespace
