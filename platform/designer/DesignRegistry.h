#pragma once
// The designer's side of registration: what the loaded packages put on the palette and which
// editor serves which component class.
#include <vector>

#include "platform/designer/DesignIntf.h"
#include "platform/rtl/Export.h"

namespace Designer {

using Rtl::UnicodeString;
using Vcl::_di_IDesigner;
using Vcl::TComponent;
using Vcl::TComponentClass;
using Vcl::TComponentEditor;
using Vcl::TComponentEditorClass;

struct TPaletteEntry {
    UnicodeString Page;
    TComponentClass Class;
};

// Every class on the palette, in the order registered.
ORVANE_EXPORT std::vector<TPaletteEntry> PaletteEntries();

// The editor class registered for the component's class or for its nearest ancestor that has
// one; null when there is none.
ORVANE_EXPORT TComponentEditorClass FindComponentEditor(const TComponent& component);

// An editor for the component: of its registered editor class, or the base editor (no verbs)
// when none is registered.
ORVANE_EXPORT std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* component, _di_IDesigner designer);

// Registrations are attributed to the package being registered (DesignPackage.h), so that
// unloading it takes its classes and editors away again. Null outside a package's Register.
ORVANE_EXPORT void SetRegisteringPackage(const void* package);
ORVANE_EXPORT void UnregisterPackage(const void* package);

}  // namespace Designer
