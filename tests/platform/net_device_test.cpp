// The network port's device against an RFC 2217 server we did not write (pySerial's port
// manager, in tests/peers/rfc2217_server.py) serving a pseudo-terminal: settings read back at
// the terminal, every byte value both ways, modem-state and break notifications, DTR, RTS,
// break and purges seen by the server, a refused setting, and the server's end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/SerialDevice.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

using namespace Serial;
using TestSupport::PtyPair;
using TestSupport::TempDir;

extern char** environ;

namespace {

constexpr int kWaitMs = 10000;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for a file written by another process to hold text; false after kWaitMs.
bool WaitForText(const std::string& path, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (ReadAll(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The server script on the terminal, stopped with the object.
class Server {
public:
    // options: the script's options after its three arguments.
    Server(const TempDir& dir, const std::string& terminal, std::vector<std::string> options)
        : portFile_(dir.Path() + "/port"), log_(dir.Path() + "/log")
    {
        std::vector<std::string> args{"/usr/bin/python3", RFC2217_SERVER_SCRIPT, terminal, portFile_, log_};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Server() { Kill(SIGTERM); }

    // The name of its port once it listens; empty when it does not within kWaitMs.
    std::string Name() const
    {
        if (pid_ < 0 || !WaitForText(portFile_, "\n")) return "";
        return "rfc2217://127.0.0.1:" + ReadAll(portFile_).substr(0, ReadAll(portFile_).find('\n'));
    }
    void Signal(int number) const { kill(pid_, number); }
    void Kill(int number)
    {
        if (pid_ <= 0) return;
        kill(pid_, number);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const std::string& Log() const { return log_; }

private:
    pid_t pid_ = -1;
    std::string portFile_;
    std::string log_;
};

DCB Block(std::uint32_t baud, std::uint8_t parity, std::uint8_t stopBits = ONESTOPBIT)
{
    DCB dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    return dcb;
}

// A stop event that is signalled kWaitMs after the watchdog was made, unless it was destroyed
// before: every wait of a test ends.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              if (!finished_.Wait(kWaitMs)) Stop.Set();
          })
    {
    }
    ~Watchdog()
    {
        finished_.Set();
        thread_.join();
    }
    Rtl::TEvent Stop{true, false};

private:
    Rtl::TEvent finished_{true, false};
    std::thread thread_;
};

// Waits for events until all of want came, a wait fails, or kWaitMs passed; returns what came
// and how the last wait ended.
std::uint32_t WaitForEvents(TSerialDevice& device, std::uint32_t want, TWaitResult* last = nullptr)
{
    Watchdog watchdog;
    std::uint32_t seen = 0;
    TWaitResult waited = TWaitResult::Done;
    while ((seen & want) != want && waited == TWaitResult::Done) {
        std::uint32_t events = 0;
        waited = device.WaitCommEvent(events, watchdog.Stop);
        seen |= events;
    }
    if (last != nullptr) *last = waited;
    return seen;
}

std::string EveryByte()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    return bytes + bytes;
}

// A terminal, the server on it, and the device opened on the server.
class NetDeviceTest : public testing::Test {
protected:
    void Serve(std::vector<std::string> options = {})
    {
        server.emplace(dir, pty.SlavePath(), std::move(options));
        const std::string name = server->Name();
        ASSERT_FALSE(name.empty()) << "the server did not start";
        device.reset(OpenDevice(name));
        ASSERT_NE(device, nullptr) << TakeFailureText();
    }

    PtyPair pty;
    TempDir dir;
    std::optional<Server> server;
    std::unique_ptr<TSerialDevice> device;
};

}  // namespace

TEST_F(NetDeviceTest, SettingsBytesModemStateAndBreakGoThroughAnIndependentServer)
{
    Serve();
    ASSERT_NE(device, nullptr);

    // No parity: some kernels' pseudo-terminals refuse it through the interface this server uses
    // (ser2net's tests cover 19200 8E1).
    ASSERT_TRUE(device->SetCommState(Block(19200, NOPARITY, TWOSTOPBITS))) << TakeFailureText();
    termios tio{};
    const int fd = open(pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    close(fd);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CSIZE | CSTOPB), static_cast<tcflag_t>(CS8 | CSTOPB));
    EXPECT_TRUE(WaitForText(server->Log(), "dtr 1\n")) << ReadAll(server->Log());
    EXPECT_TRUE(WaitForText(server->Log(), "rts 0\n")) << ReadAll(server->Log());

    const std::string bytes = EveryByte();
    Rtl::TEvent stop(true, false);
    std::uint32_t done = 0;
    ASSERT_EQ(device->WriteFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done, stop), TWaitResult::Done);
    EXPECT_EQ(done, bytes.size());
    EXPECT_EQ(pty.Receive(bytes.size()), bytes) << "0xFF goes out doubled and the server undoes it";

    ASSERT_TRUE(device->SetCommMask(EV_RXCHAR | EV_CTS | EV_DSR | EV_BREAK | EV_ERR));
    pty.Send(bytes);
    std::string received;
    while (received.size() < bytes.size() && (WaitForEvents(*device, EV_RXCHAR) & EV_RXCHAR)) {
        char chunk[600];
        ASSERT_EQ(device->ReadFile(chunk, sizeof chunk, done, stop), TWaitResult::Done);
        received.append(chunk, done);
    }
    EXPECT_EQ(received, bytes) << "a doubled 0xFF from the server is one byte";

    server->Signal(SIGUSR1);
    EXPECT_EQ(WaitForEvents(*device, EV_CTS | EV_DSR) & (EV_CTS | EV_DSR), EV_CTS | EV_DSR);
    std::uint32_t status = 0;
    ASSERT_TRUE(device->GetCommModemStatus(status));
    EXPECT_EQ(status & (MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON), MS_CTS_ON | MS_DSR_ON);

    server->Signal(SIGUSR2);
    EXPECT_TRUE(WaitForEvents(*device, EV_BREAK) & EV_BREAK);
    std::uint32_t errors = 0;
    ASSERT_TRUE(device->ClearCommError(errors, nullptr));
    EXPECT_EQ(errors, CE_BREAK);

    EXPECT_TRUE(device->EscapeCommFunction(SETBREAK));
    EXPECT_TRUE(device->EscapeCommFunction(CLRBREAK));
    EXPECT_TRUE(device->EscapeCommFunction(CLRDTR));
    EXPECT_TRUE(device->EscapeCommFunction(SETRTS));
    EXPECT_TRUE(device->PurgeComm(PURGE_RXCLEAR | PURGE_TXCLEAR));
    EXPECT_TRUE(WaitForText(server->Log(), "break 1\nbreak 0\ndtr 0\nrts 1\n")) << ReadAll(server->Log());
    EXPECT_TRUE(WaitForText(server->Log(), "purge receive\n")) << ReadAll(server->Log());
    EXPECT_TRUE(WaitForText(server->Log(), "purge transmit\n")) << ReadAll(server->Log());
}

TEST_F(NetDeviceTest, ASettingTheServerRefusesFailsWithItsName)
{
    Serve({"--max-baud", "9600"});
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->SetCommState(Block(38400, NOPARITY)));
    EXPECT_EQ(TakeFailureText(), "the server refused the baud rate 38400: it answered 9600");
    EXPECT_TRUE(device->SetCommState(Block(9600, NOPARITY))) << TakeFailureText();
}

TEST_F(NetDeviceTest, AServerThatNeverAnswersModemLineControlGivesAPortWithoutModemLines)
{
    // A time-out far above the wait for the lines' answers: opening does not wait for it.
    TestSupport::ScopedEnv timeout("ORVANECOMM_NET_TIMEOUT_MS", "30000");
    Serve({"--no-modem-lines"});
    ASSERT_NE(device, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(device->SetCommState(Block(9600, NOPARITY))) << TakeFailureText();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_FALSE(device->EscapeCommFunction(SETDTR)) << "no modem lines";
    EXPECT_TRUE(device->SetCommState(Block(9600, NOPARITY))) << TakeFailureText();
    EXPECT_TRUE(device->EscapeCommFunction(SETBREAK)) << "break is no modem line";
    ASSERT_TRUE(WaitForText(server->Log(), "break 1\n")) << ReadAll(server->Log());
    EXPECT_EQ(ReadAll(server->Log()), "dtr 1\nrts 0\nbreak 1\n") << "DTR and RTS asked for once, at the first setting";
}

TEST_F(NetDeviceTest, TheServersEndIsTheLineGoneAfterWhatItHadSent)
{
    Serve();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->SetCommMask(EV_RXCHAR));
    pty.Send("last words");
    ASSERT_TRUE(WaitForEvents(*device, EV_RXCHAR) & EV_RXCHAR);
    server->Kill(SIGKILL);

    TWaitResult waited = TWaitResult::Done;
    WaitForEvents(*device, ~0u, &waited);
    EXPECT_EQ(waited, TWaitResult::Failed);
    EXPECT_TRUE(device->Gone());
    Watchdog watchdog;
    std::string received;
    char chunk[64];
    std::uint32_t done = 0;
    while (device->ReadFile(chunk, sizeof chunk, done, watchdog.Stop) == TWaitResult::Done) received.append(chunk, done);
    EXPECT_EQ(received, "last words");
    EXPECT_EQ(device->WriteFile("x", 1, done, watchdog.Stop), TWaitResult::Failed);
}

// A listener on a loopback address of the family, and the network name that reaches it.
struct Listener {
    explicit Listener(int family) : Fd(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_storage address{};
        socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (family == AF_INET) {
            auto& a = reinterpret_cast<sockaddr_in&>(address);
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        } else {
            auto& a = reinterpret_cast<sockaddr_in6&>(address);
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
        }
        auto* any = reinterpret_cast<sockaddr*>(&address);
        if (bind(Fd, any, length) != 0 || listen(Fd, 1) != 0 || getsockname(Fd, any, &length) != 0) return;
        const int port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                                 : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
        Name = std::string(family == AF_INET ? "tcp://127.0.0.1:" : "tcp://[::1]:") + std::to_string(port);
    }
    ~Listener() { close(Fd); }
    int Fd;
    std::string Name;  // empty when the listener could not be made
};

// tcp:// carries the bytes as they are: a 0xFF ends a write as any byte does, nothing is added,
// and no setting or modem line is sent. Over IPv4 and IPv6.
TEST(NetDeviceRawTest, BytesGoAsTheyAreAndSettingsStayHere)
{
    for (const int family : {AF_INET, AF_INET6}) {
        Listener listener(family);
        ASSERT_FALSE(listener.Name.empty()) << "no listener of family " << family;
        std::unique_ptr<TSerialDevice> device(OpenDevice(listener.Name));
        ASSERT_NE(device, nullptr) << listener.Name << ": " << TakeFailureText();
        const int far = accept(listener.Fd, nullptr, nullptr);
        ASSERT_GE(far, 0);

        EXPECT_TRUE(device->SetCommState(Block(12345, MARKPARITY)));
        EXPECT_FALSE(device->EscapeCommFunction(SETDTR));
        std::uint32_t status = 1;
        EXPECT_TRUE(device->GetCommModemStatus(status));
        EXPECT_EQ(status, 0u);

        // Exactly sized buffers, so that a byte read past one is a fault the sanitizer sees.
        const std::vector<char> first{'\x01', '\xFF'}, second{'\x42'};
        Watchdog watchdog;
        std::uint32_t done = 0;
        ASSERT_EQ(device->WriteFile(first.data(), 2, done, watchdog.Stop), TWaitResult::Done);
        EXPECT_EQ(done, 2u);
        ASSERT_EQ(device->WriteFile(second.data(), 1, done, watchdog.Stop), TWaitResult::Done);
        char got[3] = {};
        std::size_t have = 0;
        while (have < sizeof got) {
            const ssize_t n = recv(far, got + have, sizeof got - have, 0);
            ASSERT_GT(n, 0);
            have += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(std::string(got, 3), std::string("\x01\xFF\x42", 3)) << listener.Name;

        ASSERT_EQ(send(far, "\xFF\xFF\x00", 3, 0), 3);
        ASSERT_TRUE(device->SetCommMask(EV_RXCHAR));
        ASSERT_TRUE(WaitForEvents(*device, EV_RXCHAR) & EV_RXCHAR);
        std::string received;
        while (received.size() < 3) {
            char chunk[8];
            ASSERT_EQ(device->ReadFile(chunk, sizeof chunk, done, watchdog.Stop), TWaitResult::Done);
            received.append(chunk, done);
        }
        EXPECT_EQ(received, std::string("\xFF\xFF\x00", 3)) << listener.Name;
        close(far);
    }
}

// A server that sends more than the device holds and then closes: every byte sent before the
// end is read, while the engine's side is slow, and then the line has gone.
TEST(NetDeviceRawTest, EverythingSentBeforeTheEndIsReadThenTheLineHasGone)
{
    Listener listener(AF_INET);
    ASSERT_FALSE(listener.Name.empty());
    std::unique_ptr<TSerialDevice> device(OpenDevice(listener.Name));
    ASSERT_NE(device, nullptr) << TakeFailureText();
    const int far = accept(listener.Fd, nullptr, nullptr);
    ASSERT_GE(far, 0);
    std::string sent(256 * 1024, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
    std::thread sender([&] {
        for (std::size_t done = 0; done < sent.size();) {
            const ssize_t n = send(far, sent.data() + done, sent.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(far);
    });
    ASSERT_TRUE(device->SetCommMask(EV_RXCHAR));
    Watchdog watchdog;
    std::string received;
    char chunk[1000];
    std::uint32_t done = 0;
    while (received.size() < sent.size() && device->ReadFile(chunk, sizeof chunk, done, watchdog.Stop) == TWaitResult::Done)
        received.append(chunk, done);
    sender.join();
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "the bytes differ";
    TWaitResult waited = TWaitResult::Done;
    WaitForEvents(*device, ~0u, &waited);
    EXPECT_EQ(waited, TWaitResult::Failed);
    EXPECT_TRUE(device->Gone());
}
