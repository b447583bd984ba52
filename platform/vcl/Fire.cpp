/*
 * Turns the exception being handled into text by rethrowing it, then shows it unless an earlier
 * call's show is still running.
 */
#include "platform/vcl/Fire.h"

#include <exception>

#include "platform/rtl/TObject.h"

using Rtl::Exception;
using Rtl::UnicodeString;

namespace Vcl {

void ShowHandledException(void (*show)(const UnicodeString& message))
{
    UnicodeString message;
    try {
        throw;
    } catch (const Exception& e) {
        message = e.Message;
    } catch (const std::exception& e) {
        message = Rtl::FromUtf8(e.what());
    } catch (...) {
    }

    static bool shown = false;
    if (shown) return;
    shown = true;
    // Clears the flag on every exit from show, a throw included.
    struct Reopen {
        ~Reopen() { shown = false; }
    } reopen;
    show(message);
}

}  // namespace Vcl
