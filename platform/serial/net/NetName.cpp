/*
 * Checks a network port name and splits it into scheme, host and port, reading it once from left
 * to right through string views and copying only the host into the result. IsNetName tests only
 * for a scheme followed by the separator. ParseNetName makes the same test, then reads a bracketed
 * IPv6 host or a plain host, then a decimal port, and fails through Fail with a message.
 */
#include "platform/serial/net/NetName.h"

namespace Serial::Net {

namespace {

constexpr std::string_view kSeparator = "://";
// The longest host name the name service takes.
constexpr std::size_t kMaxHost = 253;

bool IsSchemeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool IsIpv6Char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// Empty text passes, so callers rule out emptiness themselves; the scheme cannot be empty because
// of the at > 0 test.
bool All(std::string_view text, bool (*test)(char))
{
    for (const char c : text) {
        if (!test(c)) return false;
    }
    return true;
}

// Sets the message and returns false, so each check fits in one return statement.
bool Fail(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}

}  // namespace

bool IsNetName(std::string_view name)
{
    const std::size_t at = name.find(kSeparator);
    return at != std::string_view::npos && at > 0 && All(name.substr(0, at), IsSchemeChar);
}

bool ParseNetName(std::string_view name, TNetName& parsed, std::string& error)
{
    const std::size_t at = name.find(kSeparator);
    if (at == std::string_view::npos || at == 0 || !All(name.substr(0, at), IsSchemeChar))
        return Fail(error, "not a network name (rfc2217://HOST:PORT or tcp://HOST:PORT)");
    const std::string_view scheme = name.substr(0, at);
    // Scheme is written before the later checks, so a failed parse can leave parsed holding a new
    // Scheme while Host and Port keep their old values.
    if (scheme == "rfc2217") parsed.Scheme = TNetName::TScheme::Rfc2217;
    else if (scheme == "tcp") parsed.Scheme = TNetName::TScheme::Tcp;
    else return Fail(error, "unknown scheme \"" + std::string(scheme) + "://\" (rfc2217:// or tcp://)");

    std::string_view rest = name.substr(at + kSeparator.size());
    std::string_view host;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return Fail(error, "no ']' after the IPv6 address");
        // For "[::1]:23", close is 4, host is "::1" and rest becomes ":23"; the required ':' turns
        // away a bracketed host name or IPv4 address.
        host = rest.substr(1, close - 1);
        if (host.empty() || host.find(':') == std::string_view::npos || !All(host, IsIpv6Char))
            return Fail(error, "not an IPv6 address in the brackets");
        rest = rest.substr(close + 1);
    } else {
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        // A second ':' means an unbracketed IPv6 address such as "fe80::1:23", whose port cannot
        // be told apart.
        if (colon != std::string_view::npos && rest.find(':', colon + 1) != std::string_view::npos)
            return Fail(error, "an IPv6 address goes in brackets: [ADDRESS]:PORT");
        if (host.empty()) return Fail(error, "no host before the port");
        if (!All(host, IsHostChar)) return Fail(error, "the host has characters no host name or address has");
        // rest keeps the ':' so both branches meet the same port check; with no colon it is empty
        // and reported as no port.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    }
    if (host.size() > kMaxHost) return Fail(error, "the host name is longer than 253 characters");
    // Only the bracketed branch can leave text that does not start with ':', as in "[::1]x".
    if (rest.empty() || rest[0] != ':') return Fail(error, rest.empty() ? "no port (HOST:PORT)" : "junk after the host");
    rest.remove_prefix(1);
    std::size_t digits = 0;
    unsigned long port = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        // Accumulation stops once the value passes 65535, so a long run of digits cannot overflow:
        // "1234567" stops at 123456 and is then rejected as out of range.
        if (port <= 65535) port = port * 10 + static_cast<unsigned long>(rest[digits] - '0');
        ++digits;
    }
    if (digits == 0) return Fail(error, "no port number after the ':'");
    if (digits < rest.size()) return Fail(error, "junk after the port: \"" + std::string(rest.substr(digits)) + "\"");
    // "0" is rejected here; leading zeros are accepted, so "080" reads as 80.
    if (port < 1 || port > 65535) return Fail(error, "port " + std::string(rest) + " out of range (1 to 65535)");
    parsed.Host = std::string(host);
    parsed.Port = static_cast<std::uint16_t>(port);
    return true;
}

}  // namespace Serial::Net
