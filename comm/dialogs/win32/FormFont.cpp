/*
 * Works out the dialogs' fonts: converts point sizes to pixels at the screen's resolution, creates
 * fonts for requests, and picks a font in which a one-line text fits a width. FontToFit measures
 * each candidate on the screen's DC with a temporary font that is deleted at once. It tries the
 * requested font first, then the condensed face at the same height when the system has it, then
 * the requested face one pixel smaller at a time.
 */
#include "comm/dialogs/win32/FormFont.h"

#include "platform/win32ui/Fonts.h"
#include "platform/win32ui/Win32.h"

namespace OrvaneComm32::Win32Forms {

namespace {

constexpr int kPointsPerInch = 72;
// The face tried when a text does not fit its place in the form's own face.
constexpr const char16_t* kCondensedFace = u"Liberation Sans Narrow";

}  // namespace

int PointsToPixels(int points)
{
    HDC screen = GetDC(nullptr);
    // MulDiv rounds, e.g. 9 points at 96 dots per inch give 12 pixels.
    const int pixels = MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), kPointsPerInch);
    ReleaseDC(nullptr, screen);
    return pixels;
}

HFONT MakeFont(const TFontRequest& request)
{
    // A negative height asks for that character height rather than cell height.
    return CreateFontW(-request.Pixels, 0, 0, 0, FW_NORMAL, FALSE, request.Underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       Win32Ui::Wide(Win32Ui::FaceFor(request.Family)));
}

TFontRequest FontToFit(const TFontRequest& request, const wchar_t* text, int width)
{
    HDC screen = GetDC(nullptr);
    const auto fits = [&](const TFontRequest& candidate) {
        HFONT font = MakeFont(candidate);
        const HGDIOBJ before = SelectObject(screen, font);
        RECT extent{};
        DrawTextW(screen, text, -1, &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(screen, before);
        DeleteObject(font);
        return extent.right <= width;
    };
    TFontRequest chosen = request;
    if (!fits(chosen)) {
        const TFontRequest condensed{kCondensedFace, request.Pixels, request.Underline};
        if (Win32Ui::SystemHas(kCondensedFace) && fits(condensed)) {
            chosen = condensed;
        } else {
            for (chosen.Pixels = request.Pixels - 1; chosen.Pixels > kSmallestPixels && !fits(chosen); --chosen.Pixels) {
            }
        }
    }
    ReleaseDC(nullptr, screen);
    return chosen;
}

}  // namespace OrvaneComm32::Win32Forms
