#pragma once
// kestrion-cli's exchange: opens the port as the window does, sends the frame the given number of
// times and prints the log lines the window would add, on a console message loop.
#include <cstdio>
#include <memory>

#include "../ModbusFrame.h"
#include "CliOptions.h"
#include "comm/OvCommDevice.h"

namespace Kestrion {

class TCliSession : public TObject {
public:
    TCliSession(const TCliOptions& options, std::FILE* out, std::FILE* err);
    ~TCliSession() override;

    // Exit status: 0 every request got a reply that passed its check, 1 a reply failed its check
    // or did not come, 2 the request holds no hexadecimal digit, the port does not open, or its
    // device goes away (the run ends at once).
    int Run();

private:
    bool Open();
    // Delivers the component's messages until one reply has come or the time is up.
    void WaitForReply(int timeoutMs);
    void WaitUntil(long long deadlineMs);
    void Package(TObject* Sender, int NotifyType);
    void DeviceGone(TObject* Sender);
    void Print(std::FILE* stream, const UnicodeString& line);

    const TCliOptions options_;
    std::FILE* const out_;
    std::FILE* const err_;
    std::unique_ptr<OrvaneComm32::TOvCommDevice> device_;
    int expectedReplyLength_ = 0;
    bool replied_ = false;
    bool checkFailed_ = false;
    bool gone_ = false;
};

}  // namespace Kestrion
