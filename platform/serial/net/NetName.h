#pragma once
// Port names of ports on other machines: rfc2217://HOST:PORT (a serial port server speaking
// telnet with the COM-PORT-OPTION) and tcp://HOST:PORT (a plain byte stream), HOST a name, an
// IPv4 address or an IPv6 address in brackets. Pure: no lookup.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Export.h"

namespace Serial::Net {

struct TNetName {
    enum class TScheme : std::uint8_t { Rfc2217, Tcp };
    TScheme Scheme = TScheme::Tcp;
    std::string Host;  // without the brackets of an IPv6 address
    std::uint16_t Port = 0;
};

// True when the name has the form of a network name (a scheme of letters, digits, '+', '-' or
// '.', then "://"), whether or not it is a good one.
ORVANE_EXPORT bool IsNetName(std::string_view name);

// Reads a network name. False, with what is wrong in error, for an unknown scheme, no host, a
// host with characters no host name or address has, an IPv6 address without brackets, no port,
// a port that is not a number from 1 to 65535, or anything after the port.
ORVANE_EXPORT bool ParseNetName(std::string_view name, TNetName& parsed, std::string& error);

}  // namespace Serial::Net
