#include "platform/win32ui/Fonts.h"

#include <vector>

#include "platform/win32ui/Win32.h"

using Rtl::UnicodeString;

namespace Win32Ui {

namespace {

// A family name and the faces that may replace it, tried in the order they are listed.
struct TStandIns {
    const char16_t* Family;
    std::vector<const char16_t*> Faces;
};

const TStandIns kStandIns[] = {
    // Last, the face every system maps its dialogs to.
    {u"Tahoma", {u"Microsoft Sans Serif", u"Segoe UI", u"DejaVu Sans Condensed", u"Liberation Sans", u"DejaVu Sans", u"MS Shell Dlg 2"}},
    {u"黑体", {u"SimHei", u"Microsoft YaHei", u"WenQuanYi Zen Hei", u"Noto Sans CJK SC", u"Droid Sans Fallback"}},
};

// Any face the enumeration reports sets the flag; returning 0 stops the enumeration at that first
// face.
int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

}  // namespace

bool SystemHas(const UnicodeString& face)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    // At most LF_FACESIZE - 1 code units are copied and the struct is zeroed, so the name stays
    // terminated; a longer name is cut short.
    face.copy(reinterpret_cast<char16_t*>(wanted.lfFaceName), LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

UnicodeString FaceFor(const UnicodeString& family)
{
    if (SystemHas(family)) return family;
    for (const TStandIns& standIns : kStandIns) {
        if (family != standIns.Family) continue;
        for (const char16_t* face : standIns.Faces) {
            if (SystemHas(face)) return face;
        }
    }
    // With no match, the family goes to CreateFontW anyway and the system's font mapper picks a
    // face.
    return family;
}

std::shared_ptr<::HFONT__> MakeFont(const Vcl::TFontChoice& chosen)
{
    const UnicodeString face = FaceFor(chosen.Family);
    // A negative height asks for a character height of that many pixels rather than a cell height.
    HFONT font = CreateFontW(-chosen.PixelSize, 0, 0, 0, chosen.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(face));
    return std::shared_ptr<::HFONT__>(font, [](HFONT f) { DeleteObject(f); });
}

std::shared_ptr<::HFONT__> FontToFit(const Vcl::TFontChoice& chosen, const UnicodeString& text, int width)
{
    HDC screen = GetDC(nullptr);
    const auto fits = [&](HFONT font) {
        HGDIOBJ old = SelectObject(screen, font);
        SIZE size{};
        GetTextExtentPoint32W(screen, Wide(text), static_cast<int>(text.size()), &size);
        SelectObject(screen, old);
        return size.cx <= width;
    };
    std::shared_ptr<::HFONT__> font = MakeFont(chosen);
    // For example, at 12 px the loop tries 11, 10 and then 9, stopping at the first size that
    // fits; if none fits, the 9 px font is returned. A size already at 9 or less is never shrunk.
    const bool fitsAsItIs = fits(font.get());
    Vcl::TFontChoice smaller = chosen;
    while (!fitsAsItIs && smaller.PixelSize > kSmallestPixelSize) {
        --smaller.PixelSize;
        font = MakeFont(smaller);
        if (fits(font.get())) break;
    }
    ReleaseDC(nullptr, screen);
    // Null tells the caller to keep its own font; in that case the font made here is released on
    // return.
    return fitsAsItIs ? nullptr : font;
}

}  // namespace Win32Ui
