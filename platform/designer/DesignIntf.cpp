/*
 * The base component editor offers no verbs, so Edit, which runs verb 0 only when a derived editor
 * reports verbs, does nothing here.
 */
#include "platform/designer/DesignIntf.h"

namespace Vcl {

TComponentEditor::TComponentEditor(TComponent* AComponent, _di_IDesigner ADesigner) : component_(AComponent), designer_(std::move(ADesigner)) {}

void TComponentEditor::Edit()
{
    if (GetVerbCount() > 0) ExecuteVerb(0);
}

void TComponentEditor::ExecuteVerb(int) {}

UnicodeString TComponentEditor::GetVerb(int)
{
    return {};
}

int TComponentEditor::GetVerbCount()
{
    return 0;
}

}  // namespace Vcl
