/*
 * Keeps the palette entries and component editors that packages register in one function-local
 * table, each tagged with the package that was registering at the time. Vcl::RegisterComponents
 * and RegisterComponentEditor append to it. PaletteEntries and FindComponentEditor read it, and
 * UnregisterPackage drops everything tagged with a given package.
 */
#include "platform/designer/DesignRegistry.h"

#include <algorithm>

#include "platform/vcl/PropInfo.h"

namespace Designer {

namespace {

struct TEditorEntry {
    TComponentClass Class;
    TComponentEditorClass Editor;
    // Copied from Registering at push time; null for registrations made outside a package's
    // Register.
    const void* Package;
};

struct TPaletteRecord {
    TPaletteEntry Entry;
    const void* Package;
};

// The designer's tables: filled and read on the designer's own thread.
struct TRegistry {
    std::vector<TPaletteRecord> Palette;
    std::vector<TEditorEntry> Editors;
    const void* Registering = nullptr;
};

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

}  // namespace

std::vector<TPaletteEntry> PaletteEntries()
{
    std::vector<TPaletteEntry> entries;
    // Copies the entries and drops the package tags.
    for (const auto& r : Registry().Palette) entries.push_back(r.Entry);
    return entries;
}

TComponentEditorClass FindComponentEditor(const TComponent& component)
{
    const auto& editors = Registry().Editors;
    // Walks from the component's own class up through Parent, so the nearest class with an editor
    // wins: a derived class with none of its own gets its parent's editor.
    for (const Vcl::TClassInfo* c = &component.PublishedInfo(); c != nullptr; c = c->Parent) {
        // The latest registration for a class wins, as a later package may replace an editor.
        const auto found = std::find_if(editors.rbegin(), editors.rend(), [&](const TEditorEntry& e) { return e.Class == c; });
        if (found != editors.rend()) return found->Editor;
    }
    return nullptr;
}

std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* component, _di_IDesigner designer)
{
    // Without any registered editor for the chain, the base editor is used, which has no verbs.
    if (const TComponentEditorClass editor = FindComponentEditor(*component)) return editor(component, std::move(designer));
    return std::make_unique<TComponentEditor>(component, std::move(designer));
}

void SetRegisteringPackage(const void* package)
{
    Registry().Registering = package;
}

void UnregisterPackage(const void* package)
{
    // Matches by pointer identity; passing null removes every registration made outside a package.
    std::erase_if(Registry().Palette, [&](const TPaletteRecord& r) { return r.Package == package; });
    std::erase_if(Registry().Editors, [&](const TEditorEntry& e) { return e.Package == package; });
}

}  // namespace Designer

namespace Vcl {

void RegisterComponents(const UnicodeString& Page, const TComponentClass* ComponentClasses, int Last)
{
    // Last is inclusive: Last 2 registers three classes, Last -1 registers none.
    for (int i = 0; i <= Last; ++i) Designer::Registry().Palette.push_back({{Page, ComponentClasses[i]}, Designer::Registry().Registering});
}

void RegisterComponentEditor(TComponentClass ComponentClass, TComponentEditorClass ComponentEditor)
{
    Designer::Registry().Editors.push_back({ComponentClass, ComponentEditor, Designer::Registry().Registering});
}

}  // namespace Vcl
