/*
 * Soaks the package layer: two engines on the ends of a pseudo-terminal link send each other the
 * same sequence of packages, each end's thread both sending and reading, and the result counts
 * packages that came damaged, out of turn or not at all. A package's length and contents follow
 * from its sequence number alone, so the reader checks it with nothing shared. A sender stays at
 * most kWindow packages ahead of what its peer has read, and each end wakes the other through its
 * event.
 */
#include "bench/soak/Transfer.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comm/TOrvaneCommPkg.h"
#include "tool/common/ModbusCrc.h"
#include "tool/common/PtyLink.h"
#include "tool/slave/PtyMasterDevice.h"

using Rtl::TCommNotifyEvent;
using Rtl::TObject;

namespace Soak {

namespace {

using namespace OrvaneComm32;

constexpr unsigned long kPackageSize = 4096;
constexpr unsigned long kQueueSize = 64;  // the receive queue holds 63 packages
// Keeps the packages written and not yet read below the 63 the peer's receive queue holds.
constexpr std::uint64_t kWindow = 48;     // packages a sender may be ahead of its reader
constexpr long kByteQueue = 1 << 20;
constexpr std::size_t kMinLength = 8;  // sequence number, two bytes of filler, CRC
constexpr int kStallSeconds = 10;      // without progress: the rest counts as lost

// Mixes the bits of x so that lengths and filler look random yet come out the same for a seq on
// both ends.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Package seq: its length, then the low 32 bits of seq, filler made from seq, and the CRC-16.
std::size_t LengthOf(std::uint64_t seq)
{
    // Mix % 4089 gives 0 to 4088, so lengths run from 8 to 4096, the package size.
    return kMinLength + Mix(seq) % (kPackageSize - kMinLength + 1);
}

void Fill(std::uint64_t seq, unsigned char* p, std::size_t length)
{
    const auto tag = static_cast<std::uint32_t>(seq);
    std::memcpy(p, &tag, sizeof tag);
    std::uint64_t x = Mix(~seq);
    // A xorshift seeded from Mix(~seq) fills bytes 4 to length - 3; for length 8 that is bytes 4
    // and 5, and bytes 6 and 7 take the CRC.
    for (std::size_t i = sizeof tag; i < length - 2; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        p[i] = static_cast<unsigned char>(x);
    }
    Kestrion::AppendModbusCrc(p, length - 2);
}

bool Intact(std::uint64_t seq, const unsigned char* p, std::size_t length)
{
    std::uint32_t tag;
    std::memcpy(&tag, p, sizeof tag);
    // A Modbus CRC taken over a package together with its own two CRC bytes comes to zero when
    // nothing changed.
    return length == LengthOf(seq) && tag == static_cast<std::uint32_t>(seq) && Kestrion::ModbusCrc16(p, length) == 0;
}

// One end: an engine with its package layer, and the thread that sends and reads for it.
class TEnd {
public:
    TEnd() : package_(&engine_)
    {
        engine_.fSetInBufSize(kByteQueue);
        engine_.fSetOutBufSize(kByteQueue);
        package_.OnNotify = TCommNotifyEvent::Bind<&TEnd::OnNotify>(this);
        package_.fSetPkgType(cptFrameHeadTail);
        package_.fSetPkgSz(kPackageSize);
        package_.fSetQSize(kQueueSize);
    }
    ~TEnd()
    {
        package_.fSetActive(false);
        engine_.Close();
    }

    void Open(const std::string& path)
    {
        engine_.fSetPortName(Rtl::FromUtf8(path));
        engine_.Open();
        package_.fSetActive(true);
    }
    void Open(Serial::TSerialDevice& device)
    {
        engine_.fSetHandle(&device);
        engine_.Open();
        package_.fSetActive(true);
    }

    void Start(TEnd& peer, std::uint64_t packages)
    {
        peer_ = &peer;
        total_ = packages;
        thread_ = std::thread([this] { Run(); });
    }
    void Join() { thread_.join(); }

    std::uint64_t Received() const { return received_.load(std::memory_order_acquire); }
    std::uint64_t Bytes() const { return bytes_; }
    std::uint64_t Faults() const { return faults_; }

private:
    void OnNotify(TObject*, int) { wake_.Set(); }

    void Run()
    {
        std::vector<unsigned char> out(kPackageSize), in(kPackageSize);
        std::uint64_t sent = 0;
        int idle = 0;
        while (Received() < total_ || sent < total_) {
            bool progressed = false;
            // Drains every package waiting, checking each against the next expected number, so
            // after one is lost every later package is checked against the wrong number and fails.
            while (const unsigned long n = package_.ReadPackage(in.data(), in.size())) {
                const std::uint64_t seq = Received();
                if (!Intact(seq, in.data(), n)) ++faults_;
                bytes_ += n;
                received_.store(seq + 1, std::memory_order_release);
                progressed = true;
            }
            // The peer may be waiting for its window to move.
            if (progressed) peer_->wake_.Set();
            while (sent < total_ && sent < peer_->Received() + kWindow) {
                const std::size_t length = LengthOf(sent);
                Fill(sent, out.data(), length);
                // Zero means the queue is full; the package is built again on the next pass.
                if (package_.WritePackage(out.data(), length) == 0) break;  // its queue is full
                ++sent;
                progressed = true;
            }
            if (progressed) {
                idle = 0;
                continue;
            }
            // Woken by a package notification of this end or by the peer's reading.
            if (wake_.Wait(1000)) idle = 0;
            else if (++idle == kStallSeconds) break;
        }
        // Packages never received count as faults.
        faults_ += total_ - Received();  // lost
    }

    TComm32 engine_;
    TCommPackage package_;
    Rtl::TEvent wake_{false, false};
    TEnd* peer_ = nullptr;
    std::uint64_t total_ = 0;
    std::atomic<std::uint64_t> received_{0};
    std::uint64_t bytes_ = 0;
    std::uint64_t faults_ = 0;
    std::thread thread_;
};

}  // namespace

TTransferResult RunTransfer(std::uint64_t mib)
{
    std::uint64_t packages = 0;
    // Counts packages until their summed lengths reach mib MiB, the last one possibly running past
    // it; mib 0 gives no packages.
    for (std::uint64_t bytes = 0; bytes < (mib << 20); ++packages) bytes += LengthOf(packages);

    char dir[] = "/tmp/orvane-soak-XXXXXX";
    // mkdtemp replaces the XXXXXX in dir itself.
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("cannot make a folder under /tmp");
    TTransferResult result;
    {
        Kestrion::TPtyLink link(std::string(dir) + "/COM1");
        Kestrion::TPtyMasterDevice nearEnd(link);
        TEnd a, b;
        // b takes the master side through a device, while a opens the link's path like a port.
        b.Open(nearEnd);
        a.Open(link.LinkPath());
        const auto start = std::chrono::steady_clock::now();
        a.Start(b, packages);
        b.Start(a, packages);
        a.Join();
        b.Join();
        result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.Packages = packages;
        result.Bytes = a.Bytes();
        // Byte totals that differ between the ends add one fault.
        result.Faults = a.Faults() + b.Faults() + (a.Bytes() != b.Bytes());
    }
    std::filesystem::remove_all(dir);
    return result;
}

}  // namespace Soak
