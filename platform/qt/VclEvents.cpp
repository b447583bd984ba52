#include "platform/qt/VclEvents.h"

#include <exception>

#include "platform/qt/MessageDialogs.h"
#include "platform/rtl/TObject.h"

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
    QtPlatform::ShowException(message);
}

}  // namespace Vcl
