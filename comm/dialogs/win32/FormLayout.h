#pragma once
// A form as its .ui file describes it, for drawing it with the system's own controls: what
// UiToDialog.py makes of the file at build time. Places are in pixels within the form's client
// area (a control inside a group box is placed within the form, not within the box).
#include <cstddef>
#include <cstdint>

namespace OrvaneComm32::Win32Forms {

enum class TControlKind {
    GroupBox,
    Label,
    List,      // a drop-down list to choose from
    EditList,  // a drop-down list with an edit line
    Edit,
    Button,
    DefaultButton,  // the button Enter presses
    Image,
    Separator,  // a sunken horizontal line
};

// A picture of Width x Height pixels, row by row, as 0xAARRGGBB (alpha 0: not drawn).
struct TFormImage {
    int Width;
    int Height;
    const std::uint32_t* Pixels;
};

struct TControlLayout {
    TControlKind Kind;
    int Left, Top, Width, Height;
    const char16_t* Text;  // the form's placeholder text
    const char16_t* const* Items;
    std::size_t ItemCount;
    bool HandCursor;
    const TFormImage* Image;  // for TControlKind::Image
};

// Each control's id in its dialog: this plus the control's index in the form.
constexpr int kFirstControlId = 1000;

struct TFormLayout {
    int ClientWidth, ClientHeight;
    const char16_t* FontFamily;
    int FontPoints;
    const TControlLayout* Controls;  // in the form's tab order
    std::size_t ControlCount;
};

}  // namespace OrvaneComm32::Win32Forms
