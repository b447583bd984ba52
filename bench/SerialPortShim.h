#pragma once
// libserialport will not open a pseudo-terminal: it looks the device up in sysfs
// (/sys/class/tty/pts/N does not exist) and its open reads and sets modem lines, which a
// pseudo-terminal refuses with ENOTTY. While a TSerialPortShim lives, on the thread that made
// it, those open-time steps are answered as for a virtual terminal with its lines off. The
// transfers themselves (read, write, poll) are untouched.
namespace Bench {

class TSerialPortShim {
public:
    TSerialPortShim();
    ~TSerialPortShim();
    TSerialPortShim(const TSerialPortShim&) = delete;
    TSerialPortShim& operator=(const TSerialPortShim&) = delete;
};

}  // namespace Bench
