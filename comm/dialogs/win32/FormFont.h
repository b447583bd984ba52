#pragma once
// The dialogs' fonts by name on Windows, in the face the Win32 forms choose for the family
// (platform/win32ui/Fonts.h: itself when the system has it, else a stand-in it has). Chinese
// glyphs missing from the face come from the system's font links.
#include <windows.h>

namespace OrvaneComm32::Win32Forms {

struct TFontRequest {
    const char16_t* Family;
    int Pixels;  // the characters' height
    bool Underline = false;
};

// The smallest height FontToFit tries.
constexpr int kSmallestPixels = 9;

// A size in points in pixels at the screen's resolution.
int PointsToPixels(int points);
// A new font; the caller deletes it with DeleteObject.
HFONT MakeFont(const TFontRequest& request);
// A font in which the text fits in width pixels, as the Qt dialogs choose it: the requested one
// when the text fits; else the condensed face at the same height; else the requested face at
// smaller heights down to kSmallestPixels (the smallest when nothing fits).
TFontRequest FontToFit(const TFontRequest& request, const wchar_t* text, int width);

}  // namespace OrvaneComm32::Win32Forms
