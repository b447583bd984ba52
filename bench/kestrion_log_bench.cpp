// Kestrion's log: appends 100,000 "RX:" lines of 8 bytes to Memo3 of the real window (offscreen),
// as ReceiveReply does, with the event loop turning between lines as it does between packages.
// Prints the cost per line of the last 1,000 lines when the log holds 1k, 10k and 100k lines,
// its growth (100k against 1k: flat is 1.0), the cost against a baseline measured in the same
// run (the same lines formatted and kept in a QStringList), and the peak memory.
#include <sys/resource.h>

#include <QApplication>
#include <QStringList>
#include <chrono>
#include <cstdio>

#include "platform/qt/QtText.h"
#include "tool/ModbusCommand.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 100000;
constexpr int kWindow = 1000;
constexpr int kMarks[] = {1000, 10000, 100000};

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The i-th reply: 8 bytes that check.
Kestrion::TBytes ReplyBytes(int i)
{
    return Kestrion::FrameWithCrc({0x01, 0x03, 0x04, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 0x00});
}

// Runs append(i) for every line and returns the microseconds per line of the window that ends at
// each mark.
template <class Append>
std::vector<double> Measure(Append append)
{
    std::vector<double> perLine;
    auto windowStart = Clock::now();
    for (int i = 1; i <= kLines; ++i) {
        append(i);
        if (i % kWindow == 0) {
            const auto now = Clock::now();
            for (const int mark : kMarks) {
                if (i == mark) perLine.push_back(std::chrono::duration<double, std::micro>(now - windowStart).count() / kWindow);
            }
            windowStart = Clock::now();
        }
    }
    return perLine;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Vcl::TApplication application(argc, argv);
    Vcl::Application->Initialize();
    Vcl::Application->CreateForm(Form1);
    Form1->show();
    QApplication::processEvents();

    QStringList baseline;
    const std::vector<double> base = Measure([&](int i) {
        const auto bytes = ReplyBytes(i);
        baseline.append(QtPlatform::ToQString(Kestrion::ReceiveLogLine(bytes.data(), bytes.size(), Crc16(bytes, bytes.size()))));
        QApplication::processEvents();
    });
    baseline.clear();

    const long before = PeakKilobytes();
    const std::vector<double> memo = Measure([&](int i) {
        const auto bytes = ReplyBytes(i);
        CrcValue = Crc16(bytes, bytes.size());
        LogLine = Kestrion::ReceiveLogLine(bytes.data(), bytes.size(), CrcValue);
        Form1->Memo3->Lines.Add(LogLine);
        QApplication::processEvents();
    });
    const long after = PeakKilobytes();

    std::printf("Kestrion log: %d \"RX:\" lines of 8 bytes appended to Memo3\n", kLines);
    std::printf("%10s %14s %16s %10s\n", "lines", "Memo3 us/line", "baseline us/line", "ratio");
    for (std::size_t m = 0; m < memo.size(); ++m) {
        std::printf("%10d %14.2f %16.2f %10.1f\n", kMarks[m], memo[m], base[m], memo[m] / base[m]);
    }
    std::printf("growth 100k/1k: %.2f (flat: 1.0)\n", memo.back() / memo.front());
    std::printf("peak memory: %ld KiB before the log, %ld KiB after (%.0f bytes per line)\n", before, after,
                (after - before) * 1024.0 / kLines);
    return 0;
}
