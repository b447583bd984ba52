#pragma once
// The class library's form and application object, as the window logic includes them whatever
// the binding: here the Win32 binding's (platform/win32ui/VclForms.h).
#include "platform/win32ui/VclForms.h"
