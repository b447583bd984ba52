#pragma once
// COM9 in a private device directory (ORVANECOMM_DEVICE_DIR for the object's lifetime), leading
// to the far end's pseudo-terminal pair. Plug() puts a new pair behind the same name, as when an
// adapter is plugged in again.
//
// The object also holds the pair's near end open without using it: when the far end closes, the
// near end's node goes at once, but its number stays taken until every descriptor of it is
// closed, so no other program's new pair can turn up under the same node while COM9 still leads
// there.
#include <memory>

#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

namespace TestSupport {

class NamedLine {
public:
    NamedLine();
    ~NamedLine();
    NamedLine(const NamedLine&) = delete;
    NamedLine& operator=(const NamedLine&) = delete;

    void Plug();
    PtyPair& Far() { return *pty_; }
    // True while the line takes no more bytes from the near end: the far end reads nothing and
    // the terminal's buffer is full.
    bool Full() const;

private:
    void Unplug();

    TempDir dir_;
    ScopedEnv deviceDir_{"ORVANECOMM_DEVICE_DIR", dir_.Path()};
    std::unique_ptr<PtyPair> pty_;
    int holder_ = -1;
};

}  // namespace TestSupport
