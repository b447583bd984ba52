#pragma once
// The class library's controls, as the window logic includes them whatever the binding: here the
// Qt binding's (platform/qt/VclControls.h).
#include "platform/qt/VclControls.h"
