/*
 * Gives an object's dynamic class name without its namespaces, and builds exceptions whose UTF-8
 * text is derived once from their message.
 */
#include "platform/rtl/TObject.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Rtl {

UnicodeString TObject::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return Rtl::FromUtf8(name);
}

// utf8_ is declared after Message, so it is built from the member after the move, not from the
// emptied parameter.
Exception::Exception(UnicodeString message) : Message(std::move(message)), utf8_(Rtl::ToUtf8(Message)) {}

}  // namespace Rtl
