#pragma once
// The latency timer of a USB serial adapter: how long the adapter holds received bytes before
// it passes a short packet on (16 ms on many adapters). The kernel shows it, for adapters that
// have one, as <sysfs root>/bus/usb-serial/devices/<tty name>/latency_timer, writable by root
// (or whom a udev rule lets).
#include <string>

namespace Serial {

enum class TLatencyTimer {
    None,         // the device has no latency timer
    Set,          // the timer now holds the value asked for
    NotWritable,  // the timer is there but could not be written (see the returned file)
};

// Sets the latency timer of the device at devicePath (links followed, so /dev/serial/by-id
// names work) to ms milliseconds. file receives the timer's path when there is one.
TLatencyTimer SetLatencyTimer(const std::string& devicePath, int ms, std::string& file);

}  // namespace Serial
