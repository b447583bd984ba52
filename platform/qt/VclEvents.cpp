/*
 * Gives the shared exception display the platform's error box.
 */
#include "platform/qt/VclEvents.h"

#include "platform/qt/MessageDialogs.h"

namespace Vcl {

void HandleException()
{
    ShowHandledException(QtPlatform::ShowException);
}

}  // namespace Vcl
