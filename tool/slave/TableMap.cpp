/*
 * Loads start values for the four Modbus tables from a text map. LoadTableMapFile reads the whole
 * file and hands it to LoadTableMap. LoadTableMap parses every line with ReadLine before changing
 * anything, then applies the assignments in file order. A bad line leaves the tables untouched and
 * is returned as "line N: fault", prefixed with the path for a file.
 */
#include "tool/slave/TableMap.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace Kestrion {

namespace {

enum class TTable { Coil, Discrete, Holding, Input };

struct TAssignment {
    TTable Table;
    unsigned Address;
    std::uint16_t Value;
};

// Names are matched exactly, so only lower case is known.
constexpr struct {
    std::string_view Name;
    TTable Table;
} kTables[] = {{"coil", TTable::Coil}, {"discrete", TTable::Discrete}, {"holding", TTable::Holding}, {"input", TTable::Input}};

// A decimal number, or a hexadecimal one after 0x, in [0, max], nothing around it.
bool Number(std::string_view text, unsigned max, unsigned& value)
{
    // For example, "0x1F" parses as 31 in base 16. "0x" alone leaves the text empty and fails, and
    // a sign or a trailing character fails because from_chars must reach the end.
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && ec == std::errc() && ptr == end && value <= max;
}

// One line without its comment; an empty optional with fault set when it is bad, and with
// fault empty when it holds nothing.
std::optional<TAssignment> ReadLine(std::string_view line, std::string& fault)
{
    std::istringstream words{std::string(line)};
    std::string table, address, equals, value, extra;
    // Reads at most five words; anything in extra is trailing text. The "=" must stand apart:
    // "coil 7=1" leaves value empty and is refused.
    words >> table >> address >> equals >> value >> extra;
    // A blank or comment-only line has no first word, so it gives nothing and no fault.
    if (table.empty()) return std::nullopt;
    if (value.empty() || equals != "=" || !extra.empty()) {
        fault = "expected TABLE ADDRESS = VALUE";
        return std::nullopt;
    }
    TAssignment a{};
    bool known = false;
    for (const auto& t : kTables)
        if (t.Name == table) a.Table = t.Table, known = true;
    if (!known) {
        fault = "unknown table '" + table + "' (coil, discrete, holding or input)";
        return std::nullopt;
    }
    if (!Number(address, TModbusTables::Size - 1, a.Address)) {
        fault = "address '" + address + "' is not 0 to 9999";
        return std::nullopt;
    }
    const bool bit = a.Table == TTable::Coil || a.Table == TTable::Discrete;
    unsigned v = 0;
    // Bits take only 0 or 1 and registers at most 0xFFFF, so the cast below keeps every bit.
    if (!Number(value, bit ? 1 : 0xFFFF, v)) {
        fault = "value '" + value + (bit ? "' is not 0 or 1" : "' is not 0 to 65535");
        return std::nullopt;
    }
    a.Value = static_cast<std::uint16_t>(v);
    return a;
}

}  // namespace

std::string LoadTableMap(std::istream& in, TModbusTables& tables)
{
    std::vector<TAssignment> assignments;
    std::string line;
    for (unsigned number = 1; std::getline(in, line); ++number) {
        std::string fault;
        // Everything from the first '#' on is dropped before the words are read, even in mid-line.
        const auto a = ReadLine(std::string_view(line).substr(0, line.find('#')), fault);
        if (!fault.empty()) return "line " + std::to_string(number) + ": " + fault;
        if (a) assignments.push_back(*a);
    }
    // Applied only after every line has parsed; a later line for the same table and address wins.
    for (const TAssignment& a : assignments) {
        switch (a.Table) {
        case TTable::Coil: tables.Coils[a.Address] = static_cast<std::uint8_t>(a.Value); break;
        case TTable::Discrete: tables.DiscreteInputs[a.Address] = static_cast<std::uint8_t>(a.Value); break;
        case TTable::Holding: tables.HoldingRegisters[a.Address] = a.Value; break;
        case TTable::Input: tables.InputRegisters[a.Address] = a.Value; break;
        }
    }
    return {};
}

std::string LoadTableMapFile(const std::string& path, TModbusTables& tables)
{
    // errno is read when the lambda runs, so it gives the failure just before it, from fopen or
    // from the read.
    const auto cannotRead = [&path] { return path + ": cannot be read (" + std::strerror(errno) + ")"; };
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
    if (!file) return cannotRead();
    std::string content;
    char buffer[4096];
    // Reads 4096-byte pieces until fread returns 0, whether at end of file or on an error; ferror
    // tells the two apart below.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) content.append(buffer, n);
    // A folder opens, and its first read fails.
    if (std::ferror(file.get())) return cannotRead();
    std::istringstream in(content);
    const std::string fault = LoadTableMap(in, tables);
    return fault.empty() ? fault : path + ": " + fault;
}

}  // namespace Kestrion
