#!/usr/bin/env python3
"""Makes the Win32 binding's form class from a Designer .ui file, so that one description serves
both bindings: Qt's uic reads the file on Linux, this on Windows.

    UiToWin32.py FORM.ui ui_FORM.h [layout.h]

ui_FORM.h declares Ui::<class> with a member per widget, of the binding's control class, and
setupUi(form), which makes the controls inside the form and gives them what the file says:
geometry, texts, entries, colours, fonts (family, pixel height, weight, inherited as Qt
inherits them), hints, anchors and the form's own properties. A property this binding has no
place for stops the build, unless it is one that the system's control does by itself (listed in
SYSTEM_DOES). layout.h, when asked for, lists each control's window class, place in the form's
client area, size and text: what a test reads back from the windows.
"""
import sys
import xml.etree.ElementTree as ET

CONTROLS = {
    "QGroupBox": ("Vcl::TGroupBox", "BUTTON"),
    "Vcl::TMemo": ("Vcl::TMemo", "EDIT"),
    "Vcl::TEdit": ("Vcl::TEdit", "EDIT"),
    "Vcl::TComboBox": ("Vcl::TComboBox", "COMBOBOX"),
    "Vcl::TButton": ("Vcl::TButton", "BUTTON"),
    "Vcl::TLabel": ("Vcl::TLabel", "STATIC"),
    "Vcl::TShape": ("Vcl::TShape", "VclShape"),
}
CURSORS = {"PointingHandCursor": "HandPoint", "WhatsThisCursor": "Help"}
# Done by the system's control as it is made here: multi-line boxes wrap at their width and show
# no horizontal scroll bar; without "always" no vertical one either (the boxes that ask for one
# as needed hold texts that fit); labels show plain text.
SYSTEM_DOES = {
    ("horizontalScrollBarPolicy", "Qt::ScrollBarAlwaysOff"),
    ("verticalScrollBarPolicy", "Qt::ScrollBarAsNeeded"),
    ("lineWrapMode", "QPlainTextEdit::WidgetWidth"),
    ("textFormat", "Qt::PlainText"),
    ("autoFillBackground", "true"),
    ("tabChangesFocus", "true"),
}
# Labels' text in the colour of the palette's base (white), as the form's style sheet says.
STYLE_SHEETS = {"color: palette(base);": "Vcl::clWhite"}


def fail(message):
    sys.exit("UiToWin32.py: " + message)


def cpp_string(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return 'u"' + escaped + '"'


def scalar(prop):
    """The property's value as text, for the simple kinds."""
    value = prop[0]
    if value.tag in ("string", "number", "bool", "enum", "cursorShape"):
        return value.text or ""
    return None


def colour(element):
    return "Vcl::ColorOf(%s, %s, %s)" % (element.findtext("red"), element.findtext("green"), element.findtext("blue"))


def palette_colour(prop, role):
    found = prop.find("./palette/active/colorrole[@role='%s']/brush/color" % role)
    if found is None:
        fail("a palette without the %s role" % role)
    return colour(found)


class Font:
    def __init__(self, family="", pixels=0, bold=False):
        self.family, self.pixels, self.bold = family, pixels, bold

    def cpp(self):
        return "Vcl::TFontChoice{%s, %d, %s}" % (cpp_string(self.family), self.pixels, "true" if self.bold else "false")


class Generator:
    def __init__(self):
        self.members = []
        self.lines = []
        self.layout = []

    def widget(self, node, parent_name, parent_font, origin, is_form):
        name = node.get("name")
        kind = node.get("class")
        target = "form" if is_form else name
        font = Font(parent_font.family, parent_font.pixels, parent_font.bold)
        own_font = False
        geometry = None
        text = None
        items = []
        current = None
        auto_size = False
        calls = []
        for prop in node.findall("property"):
            pname = prop.get("name")
            value = scalar(prop)
            if pname == "geometry":
                rect = prop.find("rect")
                geometry = [int(rect.findtext(k)) for k in ("x", "y", "width", "height")]
            elif pname == "font":
                own_font = True
                family = prop.findtext("font/family")
                if family:
                    font.family = family
                if prop.findtext("font/bold") is not None:
                    font.bold = prop.findtext("font/bold") == "true"
            elif pname == "fontPixelSize":
                own_font = True
                font.pixels = int(value)
            elif (pname, value) in SYSTEM_DOES:
                continue
            elif pname == "palette":
                calls.append("SetColor(%s)" % palette_colour(prop, "Window" if is_form else "Base"))
            elif pname in ("windowTitle", "title"):
                calls.append("SetCaption(%s)" % cpp_string(value))
                text = value
            elif pname in ("text", "plainText") and kind in ("Vcl::TLabel", "Vcl::TButton"):
                calls.append("SetCaption(%s)" % cpp_string(value))
                text = value
            elif pname in ("text", "plainText") and kind in ("Vcl::TMemo", "Vcl::TEdit"):
                calls.append("SetText(%s)" % cpp_string(value))
                text = value
            elif pname == "text" and kind == "Vcl::TComboBox":
                calls.append("SetFieldText(%s)" % cpp_string(value))
                text = value
            elif pname == "currentIndex":
                current = int(value)
            elif pname == "readOnly":
                calls.append("SetReadOnly(%s)" % value)
            elif pname == "verticalScrollBarPolicy" and value == "Qt::ScrollBarAlwaysOn":
                calls.append("SetAlwaysScroll(true)")
            elif pname == "maximumBlockCount":
                calls.append("SetMaxLines(%s)" % value)
            elif pname == "autoSize":
                auto_size = value == "true"
                calls.append("SetAutoSize(%s)" % value)
            elif pname == "styleSheet" and value in STYLE_SHEETS:
                calls.append("SetFontColor(%s)" % STYLE_SHEETS[value])
            elif pname == "cursor" and value in CURSORS:
                calls.append("SetCursor(Vcl::TCursor::%s)" % CURSORS[value])
            elif pname == "hint":
                calls.append("SetHint(%s)" % cpp_string(value))
            elif pname == "showHint":
                calls.append("SetShowHint(%s)" % value)
            elif pname == "anchors":
                calls.append("SetAnchors(%s)" % " | ".join("Vcl::" + a for a in value.split("|")))
            elif pname == "brushColor":
                calls.append("Brush.SetColor(%s)" % colour(prop.find("color")))
            elif is_form and pname in ("left", "top"):
                continue
            elif is_form and pname == "borderStyle":
                calls.append("SetBorderStyle(Vcl::TFormBorderStyle::%s)" % value)
            elif is_form and pname == "borderIcons":
                calls.append("SetBorderIcons(%s)" % " | ".join("Vcl::" + i for i in value.split("|")))
            else:
                fail("%s: no place for the property %s (%s)" % (name, pname, value))
        for item in node.findall("item"):
            items.append(item.findtext("property/string"))
        if geometry is None:
            fail("%s has no geometry" % name)

        if is_form:
            left, top = int(self.form_property(node, "left")), int(self.form_property(node, "top"))
            self.lines.append("%s->SetBounds(%d, %d, %d, %d);" % (target, left, top, geometry[2], geometry[3]))
        else:
            control_class, window_class = CONTROLS.get(kind, (None, None))
            if control_class is None:
                fail("%s: no control for the class %s" % (name, kind))
            self.members.append("%s* %s;" % (control_class, name))
            self.lines.append("%s = new %s(%s);" % (name, control_class, parent_name))
            self.lines.append("%s->SetBounds(%d, %d, %d, %d);" % (name, *geometry))
        if own_font:
            self.lines.append("%s->SetFont(%s);" % (target, font.cpp()))
        for item in items:
            self.lines.append("%s->AddItem(%s);" % (target, cpp_string(item)))
        if current is not None:
            self.lines.append("%s->SetItemIndex(%d);" % (target, current))
            if current >= 0 and text is None:
                text = items[current]
        for call in calls:
            self.lines.append("%s->%s;" % (target, call))

        here = (0, 0) if is_form else (origin[0] + geometry[0], origin[1] + geometry[1])
        if not is_form:
            self.layout.append((name, window_class, here[0], here[1], geometry[2], geometry[3], text or "", auto_size))
        # A group box's children are placed in its client area, which is the whole box.
        for child in node.findall("widget"):
            self.widget(child, target, font, here, False)

    @staticmethod
    def form_property(node, name):
        for prop in node.findall("property"):
            if prop.get("name") == name:
                return scalar(prop)
        fail("the form has no %s" % name)


def main():
    if len(sys.argv) not in (3, 4):
        fail("usage: UiToWin32.py FORM.ui ui_FORM.h [layout.h]")
    ui = ET.parse(sys.argv[1]).getroot()
    class_name = ui.findtext("class")
    form = ui.find("widget")
    generator = Generator()
    generator.widget(form, None, Font(), (0, 0), True)
    source = sys.argv[1].replace("\\", "/").split("/")[-1]
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("#pragma once\n// Made from %s by platform/win32ui/UiToWin32.py at build time.\n" % source)
        out.write('#include "Vcl/Controls.h"\n#include "Vcl/Forms.h"\n\nnamespace Ui {\n\n')
        out.write("class %s {\npublic:\n" % class_name)
        for member in generator.members:
            out.write("    %s\n" % member)
        out.write("\n    void setupUi(Vcl::TForm* form)\n    {\n")
        for line in generator.lines:
            out.write("        %s\n" % line)
        out.write("    }\n};\n\n}  // namespace Ui\n")
    if len(sys.argv) == 4:
        with open(sys.argv[3], "w", encoding="utf-8") as out:
            out.write("#pragma once\n// Made from %s by platform/win32ui/UiToWin32.py at build time: each control's\n" % source)
            out.write("// window class, place in the form's client area, size and text (an auto-sized label's size is\n")
            out.write("// its caption's).\n\nstruct TUiLayoutEntry {\n    const char* Name;\n    const wchar_t* WindowClass;\n")
            out.write("    int Left, Top, Width, Height;\n    const char16_t* Text;\n    bool AutoSize;\n};\n\n")
            out.write("inline constexpr TUiLayoutEntry kUiLayout[] = {\n")
            for name, window_class, x, y, w, h, text, auto in generator.layout:
                out.write('    {"%s", L"%s", %d, %d, %d, %d, %s, %s},\n' % (name, window_class, x, y, w, h, cpp_string(text), "true" if auto else "false"))
            out.write("};\n")


main()
