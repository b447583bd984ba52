#include "comm/dialogs/win32/FormFont.h"

#include <cwchar>

namespace OrvaneComm32::Win32Forms {

namespace {

// Where the form's Tahoma is missing: the faces the Qt dialogs put in for it, then the face
// every system maps its dialogs to.
constexpr const wchar_t* kTahomaStandIns[] = {L"DejaVu Sans Condensed", L"Liberation Sans", L"DejaVu Sans", L"MS Shell Dlg 2"};

constexpr int kPointsPerInch = 72;
// The face tried when a text does not fit its place in the form's own face.
constexpr const char16_t* kCondensedFace = u"Liberation Sans Narrow";

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

bool HasFace(const wchar_t* face)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

}  // namespace

const wchar_t* FaceFor(const char16_t* family)
{
    const auto* face = reinterpret_cast<const wchar_t*>(family);
    if (HasFace(face)) return face;
    for (const wchar_t* standIn : kTahomaStandIns) {
        if (HasFace(standIn)) return standIn;
    }
    return face;
}

int PointsToPixels(int points)
{
    HDC screen = GetDC(nullptr);
    const int pixels = MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), kPointsPerInch);
    ReleaseDC(nullptr, screen);
    return pixels;
}

HFONT MakeFont(const TFontRequest& request)
{
    return CreateFontW(-request.Pixels, 0, 0, 0, FW_NORMAL, FALSE, request.Underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FaceFor(request.Family));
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
        if (HasFace(reinterpret_cast<const wchar_t*>(kCondensedFace)) && fits(condensed)) {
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
