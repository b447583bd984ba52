#pragma once
// The class library's number and text conversions that the tool uses, with its semantics.
#include "platform/rtl/Export.h"
#include "platform/rtl/TObject.h"
#include "platform/rtl/UnicodeString.h"

namespace Rtl {

// Raised by StrToInt for a text that is not a whole number.
class ORVANE_EXPORT EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Converts a text to a signed 32-bit number. Leading spaces are skipped; then an optional sign
// and either decimal digits or hexadecimal digits after "$", "0x" or "x" (any case). Nothing may
// follow the digits. Decimal numbers must fit in 32 bits with their sign; hexadecimal ones may
// use all 32 bits (FFFFFFFF is -1). Anything else raises EConvertError with the message
// "'<text>' is not a valid integer value".
ORVANE_EXPORT int StrToInt(const UnicodeString& text);

// The value as upper-case hexadecimal digits, at least `digits` of them (zero-padded). A negative
// value is shown as its 32-bit pattern.
ORVANE_EXPORT UnicodeString IntToHex(int value, int digits);

// The text without the characters up to and including the space (controls, blanks) at both ends.
ORVANE_EXPORT UnicodeString Trim(const UnicodeString& text);

// The value of one hexadecimal digit (either case), or -1 for any other character.
ORVANE_EXPORT int HexDigitValue(char16_t c);

}  // namespace Rtl
