/*
 * Owns one ownerless form in design mode. It stores the form's written text at creation and again
 * on every Modified call, and adds components with the designer's automatic names.
 */
#include "platform/designer/FormDesigner.h"

#include <string>

#include "platform/vcl/FormText.h"
#include "platform/vcl/PropInfo.h"

using Rtl::UnicodeString;
using Vcl::EComponentError;
using Vcl::TComponent;
using Vcl::TComponentClass;

namespace Designer {

TFormDesigner::TFormDesigner(const UnicodeString& formName) : form_(nullptr)
{
    form_.SetName(formName);
    form_.SetDesigning(true);
    savedText_ = Vcl::WriteComponentText(form_);
}

void TFormDesigner::Modified()
{
    ++modifiedCount_;
    savedText_ = Vcl::WriteComponentText(form_);
}

TComponent* TFormDesigner::CreateComponent(TComponentClass componentClass)
{
    std::string base = componentClass->ClassName;
    // A class named just "T" keeps its letter, since only names longer than one character lose the
    // leading T.
    if (base.size() > 1 && base[0] == 'T') base.erase(0, 1);
    UnicodeString name;
    // The empty name forces the first try at 1; with OvCommDevice1 already on the form, the new
    // component becomes OvCommDevice2.
    for (int n = 1; name.empty() || form_.FindComponent(name) != nullptr; ++n) name = Rtl::FromUtf8(base + std::to_string(n));
    if (componentClass->Create == nullptr) throw EComponentError(Rtl::FromUtf8(base) + u" cannot be created by the designer");
    // Made by the form, which is in design mode, so the component is too from its construction on.
    TComponent* component = componentClass->Create(&form_);
    component->SetName(name);
    return component;
}

}  // namespace Designer
