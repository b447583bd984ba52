/*
 * Binds HandleException to the Win32 binding by handing ShowHandledException the message dialogs'
 * ShowException.
 */
#include "platform/win32ui/VclEvents.h"

#include "platform/win32ui/MessageDialogs.h"

namespace Vcl {

void HandleException()
{
    ShowHandledException(Win32Ui::ShowException);
}

}  // namespace Vcl
