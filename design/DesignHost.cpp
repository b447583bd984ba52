/*
 * Writes a loaded package's record, then one entry for each palette class: its bitmap and its
 * editor's verbs. The record's lists are joined with commas. Each class's bitmap is looked up
 * under its class name in capitals and summarised from the XPM values line. A component of each
 * class is created on the designer's form so that the registered editor has something to be asked
 * about.
 */
#include "design/DesignHost.h"

#include <algorithm>
#include <cctype>

#include "platform/designer/DesignRegistry.h"
#include "platform/vcl/PropInfo.h"

using Vcl::TComponent;

namespace DesignHost {

namespace {

// "24x24, 6 colours" from the XPM's values line ("24 24 6 1").
std::string BitmapSummary(const Designer::TPackageBitmap& bitmap)
{
    int width = 0, height = 0, colours = 0;
    // The values line starts with width, height and colour count, and a fourth value that is not
    // read; a line that does not yield all three numbers gives "unreadable", not zeros.
    if (std::sscanf(bitmap.Xpm[0], "%d %d %d", &width, &height, &colours) != 3) return "unreadable";
    return std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(colours) + " colours";
}

std::string Joined(const std::vector<const char*>& names)
{
    std::string text;
    // An empty list gives an empty string, and {"A", "B"} gives "A, B".
    for (const char* name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

}  // namespace

void DescribePackage(const Designer::TDesignPackage& package, Designer::TFormDesigner& designer, std::ostream& out)
{
    const Designer::TPackageInfo& info = package.Info();
    out << "Package: " << info.Description << "\n"
        << "  " << (info.DesignTimeOnly ? "design-time only" : "run-time and design-time") << ", "
        << (info.ImplicitBuild ? "rebuilt implicitly" : "not rebuilt implicitly") << "\n"
        << "  requires: " << Joined(info.Requires) << "\n"
        << "  contains: " << Joined(info.Contains) << "\n"
        << "  version " << info.FileVersion << ", " << info.ProductName << "\n";
    for (const Designer::TPaletteEntry& entry : Designer::PaletteEntries()) {
        std::string bitmapName = entry.Class->ClassName;
        // The cast through unsigned char keeps toupper defined for bytes above 0x7F;
        // "TOvCommDevice" becomes "TOVCOMMDEVICE", the key in the package's bitmap table.
        std::transform(bitmapName.begin(), bitmapName.end(), bitmapName.begin(), [](unsigned char c) { return std::toupper(c); });
        const Designer::TPackageBitmap* bitmap = info.FindBitmap(bitmapName);
        out << "Palette page \"" << Rtl::ToUtf8(entry.Page) << "\": " << entry.Class->ClassName << " (bitmap " << bitmapName << ": "
            << (bitmap != nullptr ? BitmapSummary(*bitmap) : "none") << ")\n";
        TComponent* component = designer.CreateComponent(entry.Class);
        const auto editor = Designer::GetComponentEditor(component, designer.Interface());
        out << "  editor " << Rtl::ToUtf8(editor->ClassName()) << " for " << Rtl::ToUtf8(component->Name()) << "\n";
        for (int i = 0; i < editor->GetVerbCount(); ++i) out << "  verb " << i << ": " << Rtl::ToUtf8(editor->GetVerb(i)) << "\n";
    }
}

}  // namespace DesignHost
