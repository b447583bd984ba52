#pragma once
// The designer's side of registration: what the loaded packages put on the palette and which
// editor serves which component class.
#include <vector>

#include "platform/designer/DesignIntf.h"

namespace Designer {

struct TPaletteEntry {
    UnicodeString Page;
    TComponentClass Class;
};

// Every class on the palette, in the order registered.
std::vector<TPaletteEntry> PaletteEntries();

// The editor class registered for the component's class or for its nearest ancestor that has
// one; null when there is none.
TComponentEditorClass FindComponentEditor(const TComponent& component);

// An editor for the component: of its registered editor class, or the base editor (no verbs)
// when none is registered.
std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* component, _di_IDesigner designer);

// Registrations are attributed to the package being registered (DesignPackage.h), so that
// unloading it takes its classes and editors away again. Null outside a package's Register.
void SetRegisteringPackage(const void* package);
void UnregisterPackage(const void* package);

}  // namespace Designer
