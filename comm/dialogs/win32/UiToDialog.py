#!/usr/bin/env python3
"""Makes a dialog's form description for the Win32 dialogs from its Designer .ui file, so that
one file lays out both bindings: Qt's uic reads it on Linux, this on Windows.

    UiToDialog.py FORM.ui OUT.h

OUT.h holds, in namespace OrvaneComm32::Win32Forms::<form class>, an enumeration with one
name per control (its index in kControls), kControls (comm/dialogs/win32/FormLayout.h) and kForm.
Pixmaps are read from XPM files beside the .ui file. A widget class or property that this has
no place for stops the build.
"""
import os
import sys
import xml.etree.ElementTree as ET

KINDS = {
    "QGroupBox": "GroupBox",
    "QLabel": "Label",
    "QComboBox": "List",
    "QLineEdit": "Edit",
    "QPushButton": "Button",
    "QFrame": "Separator",
}
# Properties that need nothing here: the control does it by itself, or Win32 has no such thing.
IGNORED = {"insertPolicy", "modal", "minimumSize", "maximumSize", "frameShape", "frameShadow"}


def fail(message):
    sys.exit("UiToDialog.py: " + message)


def cpp_string(text):
    return 'u"' + (text or "").replace("\\", "\\\\").replace('"', '\\"') + '"'


def read_xpm(path):
    """The XPM file's pixels as 0xAARRGGBB values, row by row: (width, height, pixels)."""
    with open(path, encoding="ascii") as f:
        strings = [line.split('"')[1] for line in f if line.strip().startswith('"')]
    width, height, colours, per = (int(v) for v in strings[0].split()[:4])
    table = {}
    for entry in strings[1 : 1 + colours]:
        key, value = entry[:per], entry[per:].split()
        colour = value[value.index("c") + 1]
        table[key] = 0 if colour == "None" else 0xFF000000 | int(colour.lstrip("#"), 16)
    rows = strings[1 + colours : 1 + colours + height]
    return width, height, [table[row[i : i + per]] for row in rows for i in range(0, width * per, per)]


class Generator:
    def __init__(self, ui_dir):
        self.ui_dir = ui_dir
        self.names, self.controls, self.extras = [], [], []

    def control(self, node, origin):
        name, cls = node.get("name"), node.get("class")
        if cls not in KINDS:
            fail("no Win32 control for %s (%s)" % (cls, name))
        kind, rect, text, items, hand, image = KINDS[cls], None, None, [], False, "nullptr"
        for prop in node.findall("property"):
            pname = prop.get("name")
            if pname == "geometry":
                r = prop.find("rect")
                rect = [int(r.findtext(k)) for k in ("x", "y", "width", "height")]
            elif pname in ("text", "title"):
                text = prop.findtext("string")
            elif pname == "editable" and prop.findtext("bool") == "true":
                kind = "EditList"
            elif pname == "default" and prop.findtext("bool") == "true":
                kind = "DefaultButton"
            elif pname == "cursor" and prop.findtext("cursorShape") == "PointingHandCursor":
                hand = True
            elif pname == "pixmap":
                kind = "Image"
                width, height, pixels = read_xpm(os.path.join(self.ui_dir, os.path.basename(prop.findtext("pixmap"))))
                self.extras.append("inline constexpr std::uint32_t kPixels_%s[] = {%s};" % (name, ", ".join("0x%08X" % p for p in pixels)))
                self.extras.append("inline constexpr TFormImage kImage_%s = {%d, %d, kPixels_%s};" % (name, width, height, name))
                image = "&kImage_%s" % name
            elif pname not in IGNORED:
                fail("%s: property %s has no place here" % (name, pname))
        if rect is None:
            fail("%s has no geometry" % name)
        item_texts = [item.findtext("property/string") for item in node.findall("item")]
        items = "nullptr, 0"
        if item_texts:
            self.extras.append("inline constexpr const char16_t* kItems_%s[] = {%s};" % (name, ", ".join(cpp_string(t) for t in item_texts)))
            items = "kItems_%s, %d" % (name, len(item_texts))
        left, top = origin[0] + rect[0], origin[1] + rect[1]
        self.names.append(name)
        self.controls.append("    {TControlKind::%s, %d, %d, %d, %d, %s, %s, %s, %s}," % (
            kind, left, top, rect[2], rect[3], cpp_string(text), items, "true" if hand else "false", image))
        for child in node.findall("widget"):
            self.control(child, (left, top))


def main():
    if len(sys.argv) != 3:
        fail("usage: UiToDialog.py FORM.ui OUT.h")
    root = ET.parse(sys.argv[1]).getroot()
    form = root.find("widget")
    cls = root.findtext("class")
    size = form.find("property[@name='geometry']/rect")
    family = form.findtext("property[@name='font']/font/family")
    points = form.findtext("property[@name='font']/font/pointsize")
    gen = Generator(os.path.dirname(os.path.abspath(sys.argv[1])))
    for child in form.findall("widget"):
        gen.control(child, (0, 0))
    # The tab order is the file's order of the controls; a form whose tab stops say otherwise
    # would need more than this.
    stops = [t.text for t in root.findall("tabstops/tabstop")]
    if stops != [n for n in gen.names if n in stops]:
        fail("the tab stops are not in the order of the controls")
    out = [
        "#pragma once",
        "// Made by UiToDialog.py from %s; not to be edited." % os.path.basename(sys.argv[1]),
        "#include <iterator>",
        "",
        '#include "comm/dialogs/win32/FormLayout.h"',
        "",
        "namespace OrvaneComm32::Win32Forms::%s {" % cls,
        "",
        "enum TControl : int { %s };" % ", ".join(gen.names),
        "",
    ] + gen.extras + [
        "",
        "inline constexpr TControlLayout kControls[] = {",
    ] + gen.controls + [
        "};",
        "inline constexpr TFormLayout kForm = {%s, %s, %s, %s, kControls, std::size(kControls)};" % (
            size.findtext("width"), size.findtext("height"), cpp_string(family), points),
        "",
        "}  // namespace OrvaneComm32::Win32Forms::%s" % cls,
        "",
    ]
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(out))


main()
