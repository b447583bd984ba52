#pragma once
// The root object class and the base exception class of the class library the system was
// written against, reduced to what the library uses.
#include <exception>
#include <string>

#include "platform/rtl/Export.h"
#include "platform/rtl/UnicodeString.h"

namespace Rtl {

class ORVANE_EXPORT TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    // The class's unqualified name, as the dynamic type reports it ("TComm32").
    UnicodeString ClassName() const;
};

class ORVANE_EXPORT Exception : public std::exception {
public:
    explicit Exception(UnicodeString message);

    // The message in UTF-8.
    const char* what() const noexcept override { return utf8_.c_str(); }

    const UnicodeString Message;

private:
    std::string utf8_;
};

}  // namespace Rtl
