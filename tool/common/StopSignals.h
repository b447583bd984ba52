#pragma once
// SIGINT and SIGTERM for a program that waits in poll: blocked in the calling thread (and the
// threads it starts after) and read from a descriptor that the program waits on.
namespace Kestrion {

// The descriptor (a signalfd, readable once either signal came; close-on-exec), or -1 with
// errno when it cannot be made. Call before starting any thread.
int StopSignalDescriptor();

}  // namespace Kestrion
