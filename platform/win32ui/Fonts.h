#pragma once
// The forms' fonts by name on Win32: the family the form names when the system has it, else the
// first of its stand-ins that it has (the faces that Windows and Wine commonly carry for Tahoma
// and for 黑体), at the height in pixels. Glyphs a face lacks (Chinese in Tahoma text) come
// from the system's font linking.
#include <memory>

#include "platform/win32ui/VclControls.h"

namespace Win32Ui {

// The face used for the family: itself or a stand-in the system has; the family itself when
// the system has none of them.
Rtl::UnicodeString FaceFor(const Rtl::UnicodeString& family);
// A font of the face FaceFor gives, freed when the last holder lets it go.
std::shared_ptr<::HFONT__> MakeFont(const Vcl::TFontSpec& spec);

}  // namespace Win32Ui
