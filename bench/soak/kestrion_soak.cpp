// Kestrion's automatic send, for a while, against a slave: the real window (offscreen) opens COM1
// of the device directory ($ORVANECOMM_DEVICE_DIR, where scripts/soak.sh puts kestrion-slave),
// sends "01 03 00 00 00 01" every INTERVAL ms from its timer and logs every frame sent and every
// reply, as a user's window does. Every 10 s a line tells the log's length and the resident
// memory; at the end come the counts of "TX:" lines, "RX:" lines and replies that failed their
// check, the memory the log took per line, and what stayed once the log was cleared.
// Usage: kestrion_soak SECONDS [INTERVAL_MS]. Exits non-zero when the port did not open, nothing
// was sent or a message box came up.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/soak/ProcessFigures.h"
#include "platform/qt/MessageDialogs.h"
#include "tests/support/TempDir.h"
#include "tool/window/ModbusCommand.h"
#include "bench/CommandLine.h"

namespace {

struct TLogCounts {
    long Sent = 0;
    long Received = 0;
    long Failed = 0;  // replies with the check-failed mark
};

TLogCounts CountLog(const Vcl::TMemo& log)
{
    TLogCounts counts;
    const QString failed = QString::fromStdU16String(Kestrion::kCheckFailedMark);
    for (QTextBlock b = log.document()->begin(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        if (line.startsWith("TX:")) ++counts.Sent;
        if (line.startsWith("RX:")) ++counts.Received, counts.Failed += line.endsWith(failed);
    }
    return counts;
}

void Report(double seconds, const Vcl::TMemo& log)
{
    std::printf("%7.0f s  %9d log lines  rss %7ld KiB\n", seconds, log.document()->blockCount(), Soak::TProcessFigures::Now().RssKiB);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = Bench::CheckCommandLine(argc, argv, "kestrion_soak [SECONDS [INTERVAL_MS]]",
                                                   "Kestrion's automatic send against kestrion-slave for SECONDS (default 60) every\n"
                                                   "INTERVAL_MS (default 1), with its log and memory (offscreen).",
                                                   {}, 2);
        status >= 0)
        return status;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const char* interval = argc > 2 ? argv[2] : "1";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window as on its first start, not with what the user's last run kept.
    const TestSupport::TempDir configHome;
    const TestSupport::ScopedEnv config("XDG_CONFIG_HOME", configHome.Path());
    Vcl::TApplication application(argc, argv);
    std::vector<std::string> boxes;
    QtPlatform::SetMessageBoxHandler([&](const QtPlatform::TMessageBoxRequest& request) {
        boxes.push_back(Rtl::ToUtf8(request.Text));
        return QtPlatform::IDOK;
    });
    Vcl::Application->Initialize();
    Vcl::Application->CreateForm(Form1);
    Form1->show();
    QApplication::processEvents();

    Form1->Memo1->SetText(u"01 03 00 00 00 01");
    BuildCommand();
    Form1->Edit1->SetText(Rtl::FromUtf8(interval));  // the send interval (Edit1Change applies it)
    Form1->Edit2->SetText(u"0");                      // the reply length from the function code
    const Soak::TProcessFigures before = Soak::TProcessFigures::Now();
    Form1->Button3Click(Form1);  // opens COM1 and starts the automatic send
    if (Form1->Button3->Tag() != 1) {
        std::fprintf(stderr, "kestrion_soak: the automatic send did not start (%s)\n", boxes.empty() ? "" : boxes.front().c_str());
        return 1;
    }
    std::printf("Kestrion, automatic send every %u ms for %d s against COM1\n", SendInterval, seconds);

    QElapsedTimer clock;
    clock.start();
    // The window's own event loop runs between the reports, waiting for its timer as a user's does.
    QEventLoop loop;
    for (int next = 10; next <= seconds; next += 10) {
        QTimer::singleShot(std::max<qint64>(0, next * 1000LL - clock.elapsed()), &loop, &QEventLoop::quit);
        loop.exec();
        Report(clock.elapsed() / 1000.0, *Form1->Memo3);
    }
    Form1->Button3Click(Form1);  // stops the automatic send
    Form1->Button1Click(Form1);  // closes the port
    QApplication::processEvents();

    const TLogCounts counts = CountLog(*Form1->Memo3);
    const Soak::TProcessFigures full = Soak::TProcessFigures::Now();
    const long lines = counts.Sent + counts.Received;
    Form1->Memo3DblClick(Form1);  // clears the log, as a double click does
    QApplication::processEvents();
    const Soak::TProcessFigures cleared = Soak::TProcessFigures::Now();

    std::printf("sent %ld frames (%.0f per second), %ld replies logged, %ld failed their check\n", counts.Sent,
                counts.Sent / (clock.elapsed() / 1000.0), counts.Received, counts.Failed);
    std::printf("memory: rss %ld KiB at the start, %ld KiB with the log (%.0f bytes per line), %ld KiB once cleared\n",
                before.RssKiB, full.RssKiB, lines ? (full.RssKiB - before.RssKiB) * 1024.0 / lines : 0.0, cleared.RssKiB);
    std::printf("heap in use: %zu B at the start, %zu B with the log, %zu B once cleared; %d threads, %d descriptors at the end\n",
                before.HeapBytes, full.HeapBytes, cleared.HeapBytes, cleared.Counts.Threads, cleared.Counts.Fds);
    for (const std::string& box : boxes) std::printf("message box: %s\n", box.c_str());
    return counts.Sent > 0 && boxes.empty() ? 0 : 1;
}
