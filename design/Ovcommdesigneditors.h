#pragma once
// The component editor of TOvCommDevice and the registration that offers the component on the
// designer's palette page "Orvane".
#include "platform/designer/DesignIntf.h"
#include "platform/rtl/Export.h"

namespace Ovcommdesigneditors {

using Rtl::UnicodeString;
using Vcl::TComponentEditor;

// Two verbs in the component's context menu: the settings dialog (also the double-click) and
// the about box. The captions follow the designer thread's locale.
class ORVANE_EXPORT TOvCommDeviceEditor : public TComponentEditor {
public:
    using TComponentEditor::TComponentEditor;

    // 0: for a TOvCommDevice, the settings dialog; on OK the designer is told of the change.
    // Any other index: the about box titled with the component's class name.
    void ExecuteVerb(int Index) override;
    UnicodeString GetVerb(int Index) override;
    int GetVerbCount() override;
};

// Called by the designer when it loads the package.
ORVANE_EXPORT void Register();

}  // namespace Ovcommdesigneditors
