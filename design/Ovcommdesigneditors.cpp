/*
 * Gives TOvCommDevice its designer editor and puts the component on the palette. Verb captions and
 * verb actions split on the same test: index 0 or any other index.
 */
#include "design/Ovcommdesigneditors.h"

#include "comm/OvCommDevice.h"
#include "comm/dialogs/Unit_OVComm32_About.h"
#include "comm/dialogs/Unit_OvCommDevice_Settings.h"
#include "platform/vcl/PropInfo.h"

using Rtl::UnicodeString;
using Vcl::ComponentEditorClass;
using Vcl::RegisterComponentEditor;
using Vcl::RegisterComponents;
using Vcl::TComponentClass;

namespace Ovcommdesigneditors {

using namespace OrvaneComm32;

void TOvCommDeviceEditor::ExecuteVerb(int Index)
{
    if (Index == 0) {
        // A component of another class makes verb 0 do nothing, with no dialog and no change
        // reported.
        auto* device = dynamic_cast<TOvCommDevice*>(Component());
        if (device == nullptr) return;
        TForm_OvCommDevice_Settings dialog(nullptr, device, false);
        // Only OK marks the designer modified; cancelling leaves it untouched.
        if (dialog.ShowModal() == QtPlatform::mrOk) GetDesigner()->Modified();
        return;
    }
    TForm_OVComm32_About about(nullptr, Component()->ClassName());
    about.ShowModal();
}

UnicodeString TOvCommDeviceEditor::GetVerb(int Index)
{
    // Message 10 captions verb 0 and message 11 any other index, the same split that ExecuteVerb
    // makes.
    return TForm_OVComm32_About::TMsgStrings().fGetMsg(Index == 0 ? 10 : 11);
}

int TOvCommDeviceEditor::GetVerbCount()
{
    return 2;
}

void Register()
{
    const TComponentClass classes[] = {&TOvCommDevice::StaticClassInfo()};
    RegisterComponents(u"Orvane", classes, 0);
    RegisterComponentEditor(&TOvCommDevice::StaticClassInfo(), ComponentEditorClass<TOvCommDeviceEditor>);
}

}  // namespace Ovcommdesigneditors
