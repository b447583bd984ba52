// The kernel's own termios2 definitions clash with the C library's <termios.h>, so this file
// includes only the former and declares ioctl itself.
#include "platform/serial/TtySettings.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace Serial {

namespace {

// A driver that cannot make the requested rate picks another and reports it; a rate further
// off than this is refused, as a UART receiver would fail on it.
constexpr double kBaudTolerance = 0.03;

tcflag_t SizeFlag(unsigned byteSize)
{
    switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

tcflag_t ParityFlags(unsigned parity)
{
    switch (parity) {
    case ODDPARITY: return PARENB | PARODD;
    case EVENPARITY: return PARENB;
    case MARKPARITY: return PARENB | CMSPAR | PARODD;
    case SPACEPARITY: return PARENB | CMSPAR;
    default: return 0;
    }
}

// The terminal's own code for a rate that has one, BOTHER (the rate itself in c_ospeed) for any
// other. Drivers of real ports re-encode the rate either way; a pseudo-terminal keeps what it
// is given, and programs that read the speed the classic way see only the codes.
tcflag_t SpeedCode(std::uint32_t rate)
{
    struct Standard {
        std::uint32_t Rate;
        tcflag_t Code;
    };
    static constexpr Standard kStandard[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const Standard& s : kStandard)
        if (s.Rate == rate) return s.Code;
    return BOTHER;
}

// The values a UART can be set to: 5 to 8 data bits; one and a half stop bits only with 5
// data bits, two only with 6 to 8 (the hardware gives 1.5 for "two" at 5 bits).
bool InRange(const DCB& dcb)
{
    if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY) return false;
    if (dcb.StopBits == ONE5STOPBITS) return dcb.ByteSize == 5;
    if (dcb.StopBits == TWOSTOPBITS) return dcb.ByteSize >= 6;
    return dcb.StopBits == ONESTOPBIT;
}

constexpr tcflag_t kLineFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
// A pseudo-terminal has no line: its driver keeps 8 data bits and no parity whatever is asked,
// and there is nothing those settings could be wrong for.
constexpr tcflag_t kPseudoTerminalFlags = CMSPAR | CSTOPB | CRTSCTS;
constexpr unsigned kPtySlaveMajorFirst = 136, kPtySlaveMajorLast = 143;

bool IsPseudoTerminal(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && major(st.st_rdev) >= kPtySlaveMajorFirst && major(st.st_rdev) <= kPtySlaveMajorLast;
}

// No echo, no line editing, no signals, no translation of any byte either way, no software
// flow control; reads return what has arrived.
void MakeRaw(termios2& t)
{
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF | IXANY | INPCK | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | NOFLSH | TOSTOP);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// The rate the line runs at. A UART of the kernel's serial core (the 8250 and its kind) reports
// the rate asked for even where its clock cannot divide to it: it runs at its base rate over
// the nearest whole divisor. Other drivers (USB adapters) report the rate they make, or none.
std::uint32_t RateMade(int fd, std::uint32_t reported)
{
    serial_struct serial{};
    if (reported == 0 || ioctl(fd, TIOCGSERIAL, &serial) != 0 || serial.type == PORT_UNKNOWN || serial.baud_base <= 0)
        return reported;
    const auto base = static_cast<std::uint32_t>(serial.baud_base);
    const std::uint32_t divisor = (base + reported / 2) / reported;
    return divisor == 0 ? reported : base / divisor;
}

}  // namespace

bool MakeTtyRaw(int fd)
{
    termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    MakeRaw(t);
    return ioctl(fd, TCSETS2, &t) == 0;
}

bool ApplyTtySettings(int fd, const DCB& dcb)
{
    if (!InRange(dcb)) return false;
    termios2 before;
    if (ioctl(fd, TCGETS2, &before) != 0) return false;

    termios2 t = before;
    MakeRaw(t);
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    t.c_cflag &= ~(CBAUD | CIBAUD | kLineFlags);
    t.c_cflag |= SpeedCode(dcb.BaudRate) | SizeFlag(dcb.ByteSize) | ParityFlags(dcb.Parity);
    if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
    t.c_ispeed = t.c_ospeed = dcb.BaudRate;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    if (ioctl(fd, TCSETS2, &t) != 0) return false;

    termios2 now;
    const tcflag_t kept = IsPseudoTerminal(fd) ? kPseudoTerminalFlags : kLineFlags;
    const bool read = ioctl(fd, TCGETS2, &now) == 0;
    const std::uint32_t rate = read ? RateMade(fd, now.c_ospeed) : 0;
    const bool taken = read && (now.c_cflag & kept) == (t.c_cflag & kept) && rate >= dcb.BaudRate * (1 - kBaudTolerance) &&
                       rate <= dcb.BaudRate * (1 + kBaudTolerance);
    if (!taken) ioctl(fd, TCSETS2, &before);
    return taken;
}

bool ReadTtySettings(int fd, DCB& dcb)
{
    termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    dcb = DCB{};
    dcb.fBinary = 1;
    dcb.BaudRate = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    default: dcb.ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB)) dcb.Parity = NOPARITY;
    else if (t.c_cflag & CMSPAR) dcb.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else dcb.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    if (t.c_cflag & CSTOPB) dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    const bool rtsCts = (t.c_cflag & CRTSCTS) != 0;
    dcb.fOutxCtsFlow = rtsCts;
    dcb.fRtsControl = rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fOutX = (t.c_iflag & IXON) != 0;
    dcb.fInX = (t.c_iflag & IXOFF) != 0;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    return true;
}

}  // namespace Serial
