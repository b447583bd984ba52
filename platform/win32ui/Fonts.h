#pragma once
// The forms' fonts by name on Win32: the family the form names when the system has it, else the
// first of its stand-ins that it has (the faces that Windows and Wine commonly carry for Tahoma
// and for 黑体), at the height in pixels. The settings and about dialogs (comm/dialogs/win32)
// choose their faces here too. Glyphs a face lacks (Chinese in Tahoma text) come
// from the system's font linking.
#include <memory>

#include "platform/win32ui/VclControls.h"

namespace Win32Ui {

// Whether the system has the face, under its own name or one it substitutes.
bool SystemHas(const Rtl::UnicodeString& face);
// The face used for the family: itself or a stand-in the system has; the family itself when
// the system has none of them.
Rtl::UnicodeString FaceFor(const Rtl::UnicodeString& family);
// A font of the face FaceFor gives, freed when the last holder lets it go.
std::shared_ptr<::HFONT__> MakeFont(const Vcl::TFontChoice& chosen);
// For a text too wide for width pixels in the font of chosen, the font at the largest smaller
// pixel size down to kSmallestPixelSize in which it fits (else that smallest one); none when
// the text fits as it is.
std::shared_ptr<::HFONT__> FontToFit(const Vcl::TFontChoice& chosen, const Rtl::UnicodeString& text, int width);

constexpr int kSmallestPixelSize = 9;

}  // namespace Win32Ui
