#include "platform/win32ui/VclEvents.h"

#include <exception>

#include "platform/rtl/TObject.h"
#include "platform/win32ui/MessageDialogs.h"

using Rtl::Exception;
using Rtl::UnicodeString;

namespace Vcl {

void HandleException()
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
    static bool boxOpen = false;
    if (boxOpen) return;
    boxOpen = true;
    struct Reopen {
        ~Reopen() { boxOpen = false; }
    } reopen;
    Win32Ui::ShowException(message);
}

}  // namespace Vcl
