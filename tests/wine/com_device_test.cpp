// The COM device and the engine through Wine's serial API. The test run (tests/wine/run.sh)
// links two pseudo-terminals to each other and maps them as COM5 (the device under test) and
// COM6 (its peer), and maps as COM8 a pseudo-terminal whose far end hangs up once it has read
// four bytes; the preloaded tests/wine/pty_modem_lines.c gives them modem lines, whose
// inputs the test raises through the file ORVANE_WINE_MODEM_LINES names. COM1 to COM4 are the
// machine's own ports under Wine: no test names them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/TOrvaneComm32.h"
#include "platform/serial/DevicePaths.h"
#include "platform/serial/SerialDevice.h"

using namespace OrvaneComm32;

namespace {

constexpr char16_t kDevicePort[] = u"COM5";
constexpr char16_t kPeerPort[] = u"COM6";
// How often the action that should end a wait is repeated while the wait goes on: a wait that
// begins after the action (a modem line that rose before the wait read its starting state)
// still sees the next one.
constexpr int kRepeatMs = 20;

std::unique_ptr<Serial::TSerialDevice> OpenPort(const UnicodeString& name)
{
    if (TCommSerialPortInfo::PortNo(name) < 5) ADD_FAILURE() << "a test opened one of the machine's ports";
    return std::unique_ptr<Serial::TSerialDevice>(Serial::OpenDevice(Serial::DevicePathFor(name)));
}

// Raw bytes at 115200 8N1, no flow control; both queues emptied.
bool Configure(Serial::TSerialDevice& device)
{
    Serial::DCB dcb;
    if (!device.GetCommState(dcb)) return false;
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fOutX = dcb.fInX = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    return device.SetCommState(dcb) && device.PurgeComm(PURGE_RXCLEAR | PURGE_TXCLEAR);
}

// The input modem lines the preloaded library reports for the pseudo-terminals: "CTS", "" ...
void SetInputLines(const char* lines)
{
    const char* unixPath = std::getenv("ORVANE_WINE_MODEM_LINES");
    ASSERT_NE(unixPath, nullptr) << "run under tests/wine/run.sh";
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path) c = c == '/' ? '\\' : c;
    std::ofstream(path, std::ios::trunc) << lines;
}

bool Send(Serial::TSerialDevice& device, const std::string& bytes)
{
    Rtl::TEvent never(true, false);
    std::uint32_t done = 0;
    return device.WriteFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done, never) ==
               Serial::TWaitResult::Done &&
           done == bytes.size();
}

// Reads until n bytes have come; what came when the device fails. Each read asks for what the
// driver holds, or for one byte when it holds none, as the engine does: a read for more than
// is there waits for the rest under Wine.
std::string Receive(Serial::TSerialDevice& device, size_t n)
{
    Rtl::TEvent never(true, false);
    std::string got;
    char buffer[1024];
    while (got.size() < n) {
        std::uint32_t errors = 0;
        Serial::COMSTAT stat;
        if (!device.ClearCommError(errors, &stat)) break;
        const std::uint32_t want = std::clamp<std::uint32_t>(stat.cbInQue, 1, sizeof buffer);
        std::uint32_t done = 0;
        if (device.ReadFile(buffer, want, done, never) != Serial::TWaitResult::Done) break;
        got.append(buffer, done);
    }
    return got;
}

// Runs action, and again every kRepeatMs, until done is signalled.
template <typename Action>
void RepeatUntil(Rtl::TEvent& done, Action action)
{
    do action();
    while (!done.Wait(kRepeatMs));
}

std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

class ComDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInputLines("");
        device_ = OpenPort(kDevicePort);
        peer_ = OpenPort(kPeerPort);
        ASSERT_TRUE(device_ && peer_) << "COM5 and COM6 are not mapped";
        ASSERT_TRUE(Configure(*device_) && Configure(*peer_));
    }

    void TearDown() override { SetInputLines(""); }

    // Waits for the device's events on a thread of its own while end runs, again every
    // kRepeatMs, until the wait has returned.
    Serial::TWaitResult WaitWhile(void (*end)(ComDeviceTest&), std::uint32_t& events)
    {
        Rtl::TEvent finished(true, false);
        Serial::TWaitResult result = Serial::TWaitResult::Failed;
        std::thread waiter([&] {
            result = device_->WaitCommEvent(events, stop_);
            finished.Set();
        });
        RepeatUntil(finished, [&] { end(*this); });
        waiter.join();
        return result;
    }

public:
    std::unique_ptr<Serial::TSerialDevice> device_, peer_;
    Rtl::TEvent stop_{true, false};
    bool ctsUp_ = false;
};

struct TWaitCase {
    const char* name;
    std::uint32_t mask;
    void (*end)(ComDeviceTest&);
    Serial::TWaitResult result;
    std::uint32_t events;
};

// Under Wine a mask change ends the wait with an aborted operation instead of success: the
// device reports both as a wait done with no events.
const TWaitCase kWaitCases[] = {
    {"BytesArrive", EV_RXCHAR | EV_CTS, [](ComDeviceTest& t) { Send(*t.peer_, "x"); }, Serial::TWaitResult::Done,
     EV_RXCHAR},
    {"CtsChanges", EV_RXCHAR | EV_CTS,
     [](ComDeviceTest& t) { SetInputLines((t.ctsUp_ = !t.ctsUp_) ? "CTS" : ""); }, Serial::TWaitResult::Done,
     EV_CTS},
    {"OwnOutputRunsEmpty", EV_TXEMPTY, [](ComDeviceTest& t) { Send(*t.device_, "y"); }, Serial::TWaitResult::Done,
     EV_TXEMPTY},
    {"MaskChanges", EV_RXCHAR, [](ComDeviceTest& t) { t.device_->SetCommMask(EV_RXCHAR | EV_CTS); },
     Serial::TWaitResult::Done, 0},
    {"StopIsSignalled", EV_RXCHAR | EV_CTS, [](ComDeviceTest& t) { t.stop_.Set(); }, Serial::TWaitResult::Stopped, 0},
};

class ComDeviceWaitTest : public ComDeviceTest, public ::testing::WithParamInterface<TWaitCase> {};

TEST_P(ComDeviceWaitTest, EndsWithTheEventsOfWhatHappened)
{
    const TWaitCase& c = GetParam();
    ASSERT_TRUE(device_->SetCommMask(c.mask));
    std::uint32_t events = 0xFFFFFFFF;
    EXPECT_EQ(WaitWhile(c.end, events), c.result);
    EXPECT_EQ(events, c.events);
}

INSTANTIATE_TEST_SUITE_P(Wine, ComDeviceWaitTest, ::testing::ValuesIn(kWaitCases),
                         [](const ::testing::TestParamInfo<TWaitCase>& info) { return std::string(info.param.name); });

TEST_F(ComDeviceTest, ReceivesWhatThePeerSendsInOrder)
{
    const std::string bytes = Pattern(3000);
    std::thread sender([&] { EXPECT_TRUE(Send(*peer_, bytes)); });
    EXPECT_EQ(Receive(*device_, bytes.size()), bytes);
    sender.join();
}

// PurgeComm with PURGE_RXABORT ends a read that waits for bytes: the read has read nothing and
// fails, rather than ending as a read done (which the engine would issue again, waiting for
// new bytes while its other events wait). The device has not gone and reads on.
TEST_F(ComDeviceTest, ReadAbortedByAPurgeFailsAndTheDeviceReadsOn)
{
    ASSERT_TRUE(device_->SetCommMask(EV_RXCHAR));
    Rtl::TEvent finished(true, false);
    Serial::TWaitResult result = Serial::TWaitResult::Done;
    std::uint32_t done = 0xFFFFFFFF;
    std::thread reader([&] {
        char buffer[16];
        result = device_->ReadFile(buffer, sizeof buffer, done, stop_);
        finished.Set();
    });
    RepeatUntil(finished, [&] { device_->PurgeComm(PURGE_RXCLEAR | PURGE_RXABORT); });
    reader.join();
    EXPECT_EQ(result, Serial::TWaitResult::Failed);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(device_->Gone());
    ASSERT_TRUE(Send(*peer_, "after"));
    EXPECT_EQ(Receive(*device_, 5), "after");
}

TEST_F(ComDeviceTest, ModemStatusShowsTheRaisedInputLines)
{
    std::uint32_t status = 0;
    ASSERT_TRUE(device_->GetCommModemStatus(status));
    EXPECT_EQ(status & (MS_CTS_ON | MS_DSR_ON), 0u);
    SetInputLines("CTS DSR");
    ASSERT_TRUE(device_->GetCommModemStatus(status));
    EXPECT_EQ(status & (MS_CTS_ON | MS_DSR_ON), static_cast<std::uint32_t>(MS_CTS_ON | MS_DSR_ON));
}

// The engine with its notifications counted: the bytes it received and the modem-line
// notifications, each pair kept by the read thread and looked at once the test waits no more.
class TCountingEngine : public TComm32 {
public:
    ~TCountingEngine() override { ShutDown(); }

    void CommNotify(int NotifyType) override
    {
        if (NotifyType & EV_RXCHAR) {
            char buffer[512];
            for (long n; (n = Read(buffer, sizeof buffer)) > 0;) received_.append(buffer, static_cast<size_t>(n));
            if (received_.size() >= expected_.load()) arrived_.Set();
        }
        if (NotifyType & EV_CTS) ctsSeen_.Set();
        TComm32::CommNotify(NotifyType);
    }

    void Expect(size_t n) { expected_ = n; }

    std::string received_;
    std::atomic<size_t> expected_{0};
    Rtl::TEvent arrived_{true, false};
    Rtl::TEvent ctsSeen_{true, false};
};

class ComEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInputLines("");
        peer_ = OpenPort(kPeerPort);
        ASSERT_TRUE(peer_ && Configure(*peer_));
        engine_.fSetPortName(kDevicePort);
        engine_.fSetBaud(115200);
    }

    std::unique_ptr<Serial::TSerialDevice> peer_;
    TCountingEngine engine_;
};

// The write thread hands the device at most 512 bytes at a time and takes the next chunk when
// the driver reports its output empty (EV_TXEMPTY).
TEST_F(ComEngineTest, SendsMoreThanOneChunk)
{
    engine_.Open();
    const std::string bytes = Pattern(1800);
    ASSERT_EQ(engine_.Write(bytes.data(), static_cast<long>(bytes.size())), static_cast<long>(bytes.size()));
    EXPECT_EQ(Receive(*peer_, bytes.size()), bytes);
}

// Wine's driver refuses RTS_CONTROL_TOGGLE (SetCommState fails with ERROR_NOT_SUPPORTED), as
// a Windows driver without it does: RS-485 then opens all the same and the write thread
// switches RTS itself.
TEST_F(ComEngineTest, Rs485OnADriverWithoutTheToggleOpensAndSends)
{
    engine_.fSetRs485(true);
    engine_.Open();
    EXPECT_FALSE(engine_.Rs485ByDriver());
    const std::string bytes = Pattern(700);
    ASSERT_EQ(engine_.Write(bytes.data(), static_cast<long>(bytes.size())), static_cast<long>(bytes.size()));
    EXPECT_EQ(Receive(*peer_, bytes.size()), bytes);
}

TEST_F(ComEngineTest, ReceivesAndTellsACtsChange)
{
    engine_.Open();
    engine_.Expect(5);
    ASSERT_TRUE(Send(*peer_, "hello"));
    engine_.arrived_.Wait();
    bool ctsUp = false;
    RepeatUntil(engine_.ctsSeen_, [&] { SetInputLines((ctsUp = !ctsUp) ? "CTS" : ""); });
    engine_.Close();
    EXPECT_EQ(engine_.received_, "hello");
}

// Close ends the read thread's pending wait and the write thread's, however often it is done,
// and the port opens again afterwards.
TEST_F(ComEngineTest, CloseDuringAWaitEndsItAndThePortOpensAgain)
{
    for (int round = 0; round < 5; ++round) {
        engine_.Open();
        engine_.Close();
    }
    engine_.Open();
    engine_.Expect(3);
    ASSERT_TRUE(Send(*peer_, "abc"));
    engine_.arrived_.Wait();
    engine_.Close();
    EXPECT_EQ(engine_.received_, "abc");
}

// The engine with its device-gone notifications counted.
class TGoneCountingEngine : public TComm32 {
public:
    ~TGoneCountingEngine() override { ShutDown(); }

    void CommNotify(int NotifyType) override
    {
        if (NotifyType & EV_DEVICEGONE) {
            ++told_;
            gone_.Set();
        }
        TComm32::CommNotify(NotifyType);
    }

    std::atomic<int> told_{0};
    Rtl::TEvent gone_{true, false};
};

// The far end of COM8 hangs up once it has read four bytes. The device's waits and transfers
// fail from then on, and go on failing once its error state is cleared: it has gone, which the
// engine tells once, the port still open. (Wine leaves the wait for events that was pending
// as the line hung up pending; the next transfer finds the device gone.)
TEST(ComGoneTest, DeviceWhoseLineHangsUpIsToldGoneOnce)
{
    TGoneCountingEngine engine;
    engine.fSetPortName(u"COM8");
    engine.fSetBaud(115200);
    engine.fSetNotifyGone(true);
    engine.Open();
    ASSERT_EQ(engine.Write("gone", 4), 4);
    // A byte every kRepeatMs, for ten seconds at most.
    bool told = false;
    for (int writes = 0; !told && writes < 500; ++writes) {
        engine.Write("x", 1);
        told = engine.gone_.Wait(kRepeatMs);
    }
    ASSERT_TRUE(told) << "the device's going was not told";
    // The read thread retries its failing wait every millisecond: none of the retries tells
    // again (a load that slows the retries cannot make this fail).
    Rtl::TEvent never(true, false);
    never.Wait(200);
    EXPECT_EQ(engine.told_.load(), 1);
    EXPECT_TRUE(engine.Active());
    engine.Close();
}

std::vector<UnicodeString> Names(const TCommSerialPortInfo& info)
{
    std::vector<UnicodeString> names;
    for (int i = 0; i < info.PortList->Count(); ++i) names.push_back((*info.PortList)[i]);
    return names;
}

bool Lists(const TCommSerialPortInfo& info, const UnicodeString& name)
{
    const std::vector<UnicodeString> names = Names(info);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The port list from the serial drivers' registry key, with entries of the test's own.
class SerialCommRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                                  REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }

    void TearDown() override
    {
        for (const std::wstring& name : added_) RegDeleteValueW(key_, name.c_str());
        RegCloseKey(key_);
    }

    void Add(const std::wstring& name, const std::wstring& port, DWORD type = REG_SZ)
    {
        const auto bytes = static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t));
        AddData(name, type, port.c_str(), bytes);
    }

    void AddData(const std::wstring& name, DWORD type, const void* data, DWORD bytes)
    {
        ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
        added_.push_back(name);
    }

    HKEY key_ = nullptr;
    std::vector<std::wstring> added_;
};

TEST_F(SerialCommRegistryTest, ListsTheRegisteredPortsInPortOrder)
{
    Add(L"\\Device\\OrvaneTest0", L"COM12");
    Add(L"\\Device\\OrvaneTest1", L"COM9");
    Add(L"\\Device\\OrvaneTest2", L"");  // an empty name is left out
    Add(L"\\Device\\OrvaneTest3", L"Modem2");
    const TCommSerialPortInfo info;
    std::vector<UnicodeString> ours;
    for (const UnicodeString& name : Names(info)) {
        EXPECT_FALSE(name.empty());
        if (name == u"COM9" || name == u"COM12" || name == u"Modem2") ours.push_back(name);
    }
    EXPECT_EQ(ours, (std::vector<UnicodeString>{u"COM9", u"COM12", u"Modem2"}));
}

// Values a driver would not write: each is left out, and the values after it are still read.
TEST_F(SerialCommRegistryTest, TakesTextValuesThatFitEachNameOnce)
{
    Add(L"\\Device\\OrvaneTest0", std::wstring(300, L'L'));  // 602 bytes of data
    Add(L"\\Device\\" + std::wstring(300, L'N'), L"COM45");   // a name of 308 characters
    const DWORD number = 0x0041004D;                              // "MA" read as text
    AddData(L"\\Device\\OrvaneTest1", REG_DWORD, &number, sizeof number);
    Add(L"\\Device\\OrvaneTest2", L"COM44", REG_BINARY);
    Add(L"\\Device\\OrvaneTest3", L"COM43", REG_MULTI_SZ);
    Add(L"\\Device\\OrvaneTest4", L"COM41");
    Add(L"\\Device\\OrvaneTest5", L"COM41");
    Add(L"\\Device\\OrvaneTest6", L"COM42");
    const TCommSerialPortInfo info;
    std::vector<UnicodeString> names = Names(info);
    for (const char16_t* odd : {u"MA", u"COM43", u"COM44", u"COM45"}) EXPECT_FALSE(Lists(info, odd)) << Rtl::ToUtf8(UnicodeString(odd));
    EXPECT_FALSE(Lists(info, UnicodeString(300, u'L')));
    EXPECT_EQ(std::count(names.begin(), names.end(), u"COM41"), 1);
    EXPECT_TRUE(Lists(info, u"COM42"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name listed twice";
}

TEST_F(SerialCommRegistryTest, RemovedEntriesLeaveTheList)
{
    Add(L"\\Device\\OrvaneTest0", L"COM31");
    TCommSerialPortInfo info;
    ASSERT_TRUE(Lists(info, u"COM31"));
    ASSERT_EQ(RegDeleteValueW(key_, L"\\Device\\OrvaneTest0"), ERROR_SUCCESS);
    added_.clear();
    info.Refresh();
    EXPECT_FALSE(Lists(info, u"COM31"));
}

}  // namespace
