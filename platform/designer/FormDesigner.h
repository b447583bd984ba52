#pragma once
// The designer of one form, as far as a design-time package meets it: the form is a root
// component in design mode that holds the components dropped from the palette. The designer
// counts the references held to it and the change notifications it gets, and stores the form's
// saved text at each notification.
#include <string>

#include "platform/designer/DesignIntf.h"
#include "platform/rtl/Export.h"

namespace Designer {

using Rtl::UnicodeString;
using Vcl::_di_IDesigner;
using Vcl::IDesigner;
using Vcl::TComponent;
using Vcl::TComponentClass;

class ORVANE_EXPORT TFormDesigner : public IDesigner {
public:
    explicit TFormDesigner(const UnicodeString& formName);
    TFormDesigner(const TFormDesigner&) = delete;
    TFormDesigner& operator=(const TFormDesigner&) = delete;
    virtual ~TFormDesigner() = default;

    // The designer lives as long as its owner: references only count.
    unsigned long AddRef() override { return ++refCount_; }
    unsigned long Release() override { return --refCount_; }
    void Modified() override;

    // Drops a component of the class onto the form, named as the designer names new ones:
    // the class name without its leading T and the first free number ("OvCommDevice1").
    TComponent* CreateComponent(TComponentClass componentClass);

    TComponent& Form() { return form_; }
    _di_IDesigner Interface() { return _di_IDesigner(this); }
    unsigned long RefCount() const { return refCount_; }
    int ModifiedCount() const { return modifiedCount_; }
    // The form's saved text as stored at the last change notification (or at creation).
    const std::string& SavedText() const { return savedText_; }

private:
    TComponent form_;
    unsigned long refCount_ = 0;
    int modifiedCount_ = 0;
    std::string savedText_;
};

}  // namespace Designer
