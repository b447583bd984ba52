#pragma once
// The class library's controls, as the window logic includes them whatever the binding: here the
// Win32 binding's (platform/win32ui/VclControls.h).
#include "platform/win32ui/VclControls.h"
