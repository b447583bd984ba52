#pragma once
// The saved-settings text of components: their published properties (PropInfo.h) in a small,
// readable form, one block per component.
//
//   object OvCommDevice1: TOvCommDevice
//     PortNo = 1
//     PortName = "COM1"
//     PackageSize = 8192
//     FrameSettings.FrameHead = 1
//     OnPackage = OvCommDevice1Package
//   end
//
// - A block is "object Name: Class" (or "object Class" for a component without a name), its
//   lines, and "end". Blocks of the components it owns follow its properties, nested the same way.
// - One "Name = value" line per property, in the class's order (the ancestors' first), each only
//   when it differs from its default; a string only when it is not empty. The properties of a
//   nested persistent object take dotted names (FrameSettings.FrameHead).
// - Values: whole numbers in decimal (-12); names for enumerations and True/False for bool;
//   strings in double quotes, UTF-8, with \" for a quote, \\ for a backslash and \uXXXX for one
//   UTF-16 code unit (control characters and unpaired surrogates are written that way); events
//   as the name of their handler in the owner's method table (TComponent::MethodTable: the table
//   of the component's owner, or its own when it has no owner).
// - Indentation and blank lines carry no meaning; a line ending in CR LF is read as one ending
//   in LF.
#include <string>
#include <string_view>

#include "platform/rtl/Export.h"
#include "platform/vcl/TComponent.h"

namespace Vcl {

// A text that cannot be read (Line is its line, from 1), or a component that cannot be written
// (Line 0). The message names the line: "line 3: unknown property \"Baudrate\" in TOvCommDevice".
class ORVANE_EXPORT EFormTextError : public Exception {
public:
    EFormTextError(int line, const std::string& message);
    const int Line;
};

// The component's block, with the blocks of the components it owns. Raises EFormTextError when
// an event's handler is not in the method table.
ORVANE_EXPORT std::string WriteComponentText(const TComponent& component);

// Reads one block into root, whose class must be the block's; the block's name becomes root's
// name. Nested blocks go to the components root owns of those names, or to new ones of the
// registered class (RegisterClass). The whole text is checked before anything is changed: a text
// with a fault raises EFormTextError and leaves every component as it was. An exception from a
// property's writer is raised as EFormTextError naming its line; what was set before it stays.
ORVANE_EXPORT void ReadComponentText(std::string_view text, TComponent& root);

// Makes a component of the block's registered class, owned by owner (may be null), and reads the
// text into it. Raises EFormTextError as ReadComponentText does, and then makes nothing.
ORVANE_EXPORT TComponent* CreateComponentFromText(std::string_view text, TComponent* owner);

}  // namespace Vcl
