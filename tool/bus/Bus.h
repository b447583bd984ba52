#pragma once
// orvane-bus at work: the members' pseudo-terminals (TPtyLink) and the shared line (TBusLine),
// driven by one thread that waits in ppoll for the members' writes, the next byte leaving the
// line, a member's far end being opened, and the stop.
#include <cstdio>
#include <memory>
#include <vector>

#include "tool/bus/BusLine.h"
#include "tool/bus/BusOptions.h"
#include "tool/common/PtyLink.h"

namespace Kestrion {

class TBus {
public:
    // Makes the members' pseudo-terminals and symlinks; throws std::runtime_error (with the
    // path and the cause) when one cannot be made, having removed those already made.
    explicit TBus(const TBusOptions& options);
    ~TBus();
    TBus(const TBus&) = delete;
    TBus& operator=(const TBus&) = delete;

    const std::vector<std::unique_ptr<TPtyLink>>& Members() const { return members_; }

    // Carries bytes until stopFd (a signalfd, say) becomes readable; log, when given, gets
    // the --verbose lines. Returns false, with the cause on stderr, when waiting failed.
    bool Run(int stopFd, std::FILE* log);

private:
    using TClock = TBusLine::TClock;

    void ReadMember(std::size_t member, TClock::time_point now, std::FILE* log);
    void Deliver(TClock::time_point now, std::FILE* log);
    // Takes the opens the watch has seen: every quiet member is polled again.
    void FarEndsOpened();
    // Whether a program has member's far end open: its master reports no hang-up (which it does
    // whenever no program holds the far end, once that has been opened a first time: the bus
    // opens each once as it makes it).
    bool FarEndOpen(std::size_t member) const;

    const TBusOptions options_;
    std::vector<std::unique_ptr<TPtyLink>> members_;
    TBusLine line_;
    int watch_ = -1;  // inotify on the far ends' device nodes, for opens
    std::vector<bool> listening_;  // polled for input: its far end was open when last looked
    TClock::time_point started_;
};

}  // namespace Kestrion
