// Kestrion's log: appends 150,000 "RX:" lines of 8 bytes to Memo3 of the real window (offscreen),
// as ReceiveReply does, with the event loop turning between lines as it does between packages.
// The log keeps the most recent 100,000. Prints the cost per line of the last 1,000 lines when
// 1k, 10k, 100k and 150k lines have been added, its growth (100k against 1k: flat is 1.0), the
// cost against a baseline measured in the same run (the same lines formatted and kept in a
// QStringList), and the heap that each keeps per line.
#include <malloc.h>

#include <QApplication>
#include <QStringList>
#include <chrono>
#include <cstdio>

#include "platform/qt/QtText.h"
#include "tool/window/ModbusCommand.h"
#include "bench/CommandLine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 150000;
constexpr int kKept = 100000;  // the log's limit
constexpr int kWindow = 1000;
constexpr int kMarks[] = {1000, 10000, 100000, 150000};

// Bytes of the heap in use, large blocks (which malloc maps one by one) included.
double HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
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
    if (const int status = Bench::CheckCommandLine(argc, argv, "kestrion_log_bench",
                                                   "Kestrion's log: the cost of a line as the log grows to 150,000 lines, and its memory,\n"
                                                   "against a list of the same lines (offscreen).");
        status >= 0)
        return status;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Vcl::TApplication application(argc, argv);
    Vcl::Application->Initialize();
    Vcl::Application->CreateForm(Form1);
    Form1->show();
    QApplication::processEvents();

    QStringList baseline;
    const double baseBefore = HeapInUse();
    const std::vector<double> base = Measure([&](int i) {
        const auto bytes = ReplyBytes(i);
        baseline.append(QtPlatform::ToQString(Kestrion::ReceiveLogLine(bytes.data(), bytes.size(), Crc16(bytes, bytes.size()))));
        QApplication::processEvents();
    });
    const double basePerLine = (HeapInUse() - baseBefore) / kLines;
    baseline.clear();

    const double memoBefore = HeapInUse();
    const std::vector<double> memo = Measure([&](int i) {
        const auto bytes = ReplyBytes(i);
        CrcValue = Crc16(bytes, bytes.size());
        LogLine = Kestrion::ReceiveLogLine(bytes.data(), bytes.size(), CrcValue);
        Form1->Memo3->Lines.Add(LogLine);
        QApplication::processEvents();
    });
    const int kept = Form1->Memo3->document()->blockCount();
    const double memoPerLine = (HeapInUse() - memoBefore) / kept;

    std::printf("Kestrion log: %d \"RX:\" lines of 8 bytes appended to Memo3, which keeps %d\n", kLines, kept);
    std::printf("%10s %14s %16s %10s\n", "lines", "Memo3 us/line", "baseline us/line", "ratio");
    for (std::size_t m = 0; m < memo.size(); ++m) {
        std::printf("%10d %14.2f %16.2f %10.1f\n", kMarks[m], memo[m], base[m], memo[m] / base[m]);
    }
    std::printf("growth 100k/1k: %.2f (flat: 1.0)\n", memo[2] / memo[0]);
    std::printf("heap kept per line: Memo3 %.0f bytes, baseline %.0f bytes (ratio %.1f)\n", memoPerLine, basePerLine, memoPerLine / basePerLine);
    return kept == kKept ? 0 : 1;
}
