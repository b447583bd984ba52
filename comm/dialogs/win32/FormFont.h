#pragma once
// The dialogs' fonts by name on Windows: the face the form names when the system has it, else
// the first of its stand-ins that it has (the same list as the Qt dialogs' look), else the
// system's dialog face. Chinese glyphs missing from the face come from the system's font links.
#include <windows.h>

namespace OrvaneComm32::Win32Forms {

struct TFontRequest {
    const char16_t* Family;
    int Points;  // converted to pixels at the screen's resolution
    bool Underline = false;
};

// The face used for the family: itself or a stand-in the system has.
const wchar_t* FaceFor(const char16_t* family);
// A new font; the caller deletes it with DeleteObject.
HFONT MakeFont(const TFontRequest& request);

}  // namespace OrvaneComm32::Win32Forms
