#pragma once
// How the forms look on Linux: the fonts they name and how group boxes show their captions, the
// same in every program that shows a form or a dialog (the tool, the designer host, the test
// programs). Call SetUpLook once, after the application object is made and before the first
// window.
#include <QFont>
#include <QString>

#include "platform/rtl/Export.h"

namespace QtPlatform {

// Registers the metric-compatible Tahoma when it is installed, names the faces that stand in for
// Tahoma's missing glyphs (Chinese first) and for the fonts that Windows forms name and Linux
// lacks, and puts group-box captions on the frame line. Once per application object; a second
// call does nothing.
ORVANE_EXPORT void SetUpLook();

// A font in which `text` fits in `width` pixels: `font` itself when the text fits; else the
// condensed face at the same size; else `font` at smaller pixel sizes down to kSmallestPixelSize.
// When nothing fits it returns the smallest size tried (the caller lets the control scroll).
ORVANE_EXPORT QFont FontToFit(const QFont& font, const QString& text, int width);

constexpr int kSmallestPixelSize = 9;

}  // namespace QtPlatform
