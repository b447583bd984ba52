#pragma once
// The dialogs' fonts by name on Windows: the face the form names when the system has it, else
// the first of its stand-ins that it has (the same list as the Qt dialogs' look), else the
// system's dialog face. Chinese glyphs missing from the face come from the system's font links.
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
// The face used for the family: itself or a stand-in the system has.
const wchar_t* FaceFor(const char16_t* family);
// A new font; the caller deletes it with DeleteObject.
HFONT MakeFont(const TFontRequest& request);
// A font in which the text fits in width pixels, as the Qt dialogs choose it: the requested one
// when the text fits; else the condensed face at the same height; else the requested face at
// smaller heights down to kSmallestPixels (the smallest when nothing fits).
TFontRequest FontToFit(const TFontRequest& request, const wchar_t* text, int width);

}  // namespace OrvaneComm32::Win32Forms
