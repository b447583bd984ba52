#pragma once
// The class library's form and application object, as the window logic includes them whatever
// the binding: here the Qt binding's (platform/qt/VclForms.h).
#include "platform/qt/VclForms.h"
