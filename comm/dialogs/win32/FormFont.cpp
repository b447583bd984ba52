#include "comm/dialogs/win32/FormFont.h"

#include <cwchar>

namespace OrvaneComm32::Win32Forms {

namespace {

// Where the form's Tahoma is missing: the faces the Qt dialogs put in for it, then the face
// every system maps its dialogs to.
constexpr const wchar_t* kTahomaStandIns[] = {L"DejaVu Sans Condensed", L"Liberation Sans", L"DejaVu Sans", L"MS Shell Dlg 2"};

constexpr int kPointsPerInch = 72;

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

HFONT MakeFont(const TFontRequest& request)
{
    HDC screen = GetDC(nullptr);
    const int pixels = MulDiv(request.Points, GetDeviceCaps(screen, LOGPIXELSY), kPointsPerInch);
    ReleaseDC(nullptr, screen);
    return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, request.Underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FaceFor(request.Family));
}

}  // namespace OrvaneComm32::Win32Forms
