#pragma once
// One reader for the command lines of kestrion-cli and kestrion-slave: a table of options, read
// in order, in "--name value" or "--name=value" form (short forms "-a value"). The reader finds
// the faults of form (an unknown option, a missing value, a value given to a switch) and words
// them as the program does; the program checks the values themselves, one at a time, in the
// order they were given, so the first fault on the line is the one reported.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace Kestrion {

struct TOptionSpec {
    int Id;                  // the program's own name for the option
    std::string_view Long;   // "--port"
    std::string_view Short;  // "-a", or empty
    std::string_view Value;  // the value's name in the help ("NAME"); empty for a switch
    std::string_view Help;   // the help text, lines broken by '\n'; empty: read, but left out of the help
};

// How a program words the faults of form. name is the option as written, without "=value"; arg
// is the whole argument.
struct TOptionWording {
    std::string (*Unknown)(std::string_view arg, std::string_view name);
    std::string (*NeedsValue)(std::string_view name);
    std::string (*TakesNoValue)(std::string_view name);
};

// The wording of kestrion-slave and orvane-bus: "unknown option '--x=1'", "option '--x' needs a
// value", "option '--x' takes no value".
extern const TOptionWording kQuotedWording;

struct TOptionTable {
    std::span<const TOptionSpec> Options;
    // With operands, an argument that does not begin with "--", and every argument after "--",
    // is an operand; without, such an argument is an unknown option.
    bool Operands;
    TOptionWording Wording;
};

// Told of each option (with its value; empty for a switch) or operand (option null), in order;
// returns the fault of its value, or an empty text.
using TOptionVisitor = std::function<std::string(const TOptionSpec* option, std::string_view value)>;

// A whole decimal number from min to max, nothing around it.
bool WholeNumber(std::string_view text, unsigned long min, unsigned long max, unsigned long& value);
// A decimal number (digits, a point, an exponent) from min to max, nothing around it.
bool DecimalNumber(std::string_view text, double min, double max, double& value);

// Reads the arguments (the program's name not among them). Returns the first fault, the
// reader's or the visitor's; empty when the line is sound.
std::string ReadOptions(const TOptionTable& table, std::span<const std::string_view> args, const TOptionVisitor& visit);

// The options' part of the help: per option "  -a, --address N", then its help text from column
// `column` (on a line of its own when the option is longer), continuation lines indented to it.
// An option without help text is left out.
std::string OptionHelp(std::span<const TOptionSpec> options, std::size_t column);

}  // namespace Kestrion
