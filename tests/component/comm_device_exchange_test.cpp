// Two comm device components exchange framed packages over a line made of two pseudo-terminals
// joined by a relay; each component lives on its own owner thread and pumps its own messages.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "comm/OvCommDevice.h"
#include "platform/rtl/Event.h"
#include "tests/support/PtyPair.h"

using Rtl::TCommNotifyEvent;
using Rtl::TObject;
using Vcl::TComponent;

using OrvaneComm32::TOvCommDevice;

namespace {

using Bytes = std::vector<unsigned char>;

// Copies whatever one pseudo-terminal's far end receives to the other's, both ways.
class Relay {
public:
    Relay(const TestSupport::PtyPair& a, const TestSupport::PtyPair& b) : thread_([this, &a, &b] { Run(a.MasterFd(), b.MasterFd()); }) {}
    ~Relay()
    {
        stop_.Set();
        thread_.join();
    }

private:
    void Run(int a, int b)
    {
        pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stop_.Fd(), POLLIN, 0}};
        unsigned char buffer[4096];
        while (poll(fds, 3, -1) >= 0 && !(fds[2].revents & POLLIN)) {
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                for (ssize_t done = 0; n > 0 && done < n;) {
                    const ssize_t w = write(fds[1 - i].fd, buffer + done, static_cast<size_t>(n - done));
                    if (w <= 0) break;
                    done += w;
                }
            }
        }
    }

    Rtl::TEvent stop_{true, false};
    std::thread thread_;
};

// Payload i: its number, then bytes that include the framing bytes, so they travel escaped.
Bytes Payload(int i)
{
    Bytes p = {static_cast<unsigned char>(i), 0xEB, 0x00, 0xEE, 0xEC, 0x7F};
    p.resize(6 + static_cast<size_t>(i % 40), static_cast<unsigned char>(0xEC + i % 3));
    return p;
}

Bytes Reply(Bytes p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

// One side: a component on the calling thread; every package it receives is recorded and, on
// the answering side, answered with its bytes reversed.
class Peer : public TComponent {
public:
    Peer(const std::string& path, bool answers) : TComponent(nullptr), answers_(answers), thread_(std::this_thread::get_id())
    {
        device = new TOvCommDevice(this);
        device->fSetPortName(Rtl::FromUtf8(path));
        device->fSetPkgType(OrvaneComm32::cptFrameHeadTail);
        device->fSetUsePackage(true);
        device->OnPackage = TCommNotifyEvent::Bind<&Peer::DevicePackage>(this);
    }

    void DevicePackage(TObject* Sender, int NotifyType)
    {
        if (Sender != device || std::this_thread::get_id() != thread_) ++misdelivered;
        if (!(NotifyType & 1)) return;
        unsigned char buffer[256];
        while (const unsigned long n = device->ReadPackage(buffer, sizeof buffer)) {
            received.emplace_back(buffer, buffer + n);
            if (!answers_) continue;
            const Bytes answer = Reply(received.back());
            if (device->WritePackage(answer.data(), answer.size()) != answer.size()) ++misdelivered;
        }
    }

    // Pumps the owner thread's messages until pred holds (at most 20 s).
    bool PumpUntil(const std::function<bool()>& pred)
    {
        const auto queue = Vcl::TMessageQueue::ForCurrentThread();
        for (int i = 0; i < 2000 && !pred(); ++i) queue->Pump(10);
        return pred();
    }

    TOvCommDevice* device;
    std::vector<Bytes> received;
    int misdelivered = 0;

private:
    bool answers_;
    std::thread::id thread_;
};

}  // namespace

TEST(CommDeviceExchangeTest, FramedPackagesTravelBothWaysBetweenOwnerThreads)
{
    constexpr int kPackages = 60, kBatch = 8;  // a batch fits the send and receive queues
    TestSupport::PtyPair lineA, lineB;
    Relay relay(lineA, lineB);
    std::latch bothOpen(2);
    std::atomic<bool> done{false};
    std::vector<Bytes> replies;
    int misdeliveredA = -1, misdeliveredB = -1;
    size_t answeredByB = 0;

    std::thread sideB([&] {
        Peer b(lineB.SlavePath(), true);
        b.device->fSetActive(true);
        bothOpen.arrive_and_wait();
        b.PumpUntil([&] { return done.load(); });
        answeredByB = b.received.size();
        misdeliveredB = b.misdelivered;
    });
    std::thread sideA([&] {
        Peer a(lineA.SlavePath(), false);
        a.device->fSetActive(true);
        bothOpen.arrive_and_wait();
        for (int first = 0; first < kPackages; first += kBatch) {
            const int last = std::min(first + kBatch, kPackages);
            for (int i = first; i < last; ++i) {
                const Bytes p = Payload(i);
                if (a.device->WritePackage(p.data(), p.size()) != p.size()) ++a.misdelivered;
            }
            if (!a.PumpUntil([&] { return a.received.size() == static_cast<size_t>(last); })) break;
        }
        done = true;
        replies = a.received;
        misdeliveredA = a.misdelivered;
    });
    sideA.join();
    sideB.join();

    EXPECT_EQ(misdeliveredA, 0);
    EXPECT_EQ(misdeliveredB, 0);
    EXPECT_EQ(answeredByB, static_cast<size_t>(kPackages));
    ASSERT_EQ(replies.size(), static_cast<size_t>(kPackages));
    for (int i = 0; i < kPackages; ++i) EXPECT_EQ(replies[static_cast<size_t>(i)], Reply(Payload(i))) << "package " << i;
}
