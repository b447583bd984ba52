#pragma once
// The form designer's interfaces that a design-time package uses: the reference-counted
// designer interface of the form being edited, the component editor base, and the two
// registration calls a package's Register makes. The designer's side (what was registered,
// loading packages) is in DesignRegistry.h and DesignPackage.h.
#include <memory>
#include <utility>

#include "platform/rtl/Export.h"
#include "platform/rtl/TObject.h"
#include "platform/rtl/UnicodeString.h"
#include "platform/vcl/TComponent.h"

namespace Vcl {

struct TClassInfo;

// The root of reference-counted interfaces: the object lives while references are held.
class IInterface {
public:
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;

protected:
    ~IInterface() = default;
};

// A held reference to an interface: adds a reference when made or copied, releases it when
// dropped.
template <class I>
class DelphiInterface {
public:
    DelphiInterface() = default;
    explicit DelphiInterface(I* intf) : intf_(intf)
    {
        if (intf_ != nullptr) intf_->AddRef();
    }
    DelphiInterface(const DelphiInterface& other) : DelphiInterface(other.intf_) {}
    DelphiInterface(DelphiInterface&& other) noexcept : intf_(std::exchange(other.intf_, nullptr)) {}
    DelphiInterface& operator=(DelphiInterface other) noexcept
    {
        std::swap(intf_, other.intf_);
        return *this;
    }
    ~DelphiInterface()
    {
        if (intf_ != nullptr) intf_->Release();
    }

    I* operator->() const { return intf_; }
    explicit operator bool() const { return intf_ != nullptr; }

private:
    I* intf_ = nullptr;
};

// The designer of one form.
class IDesigner : public IInterface {
public:
    // The designed form was changed: the designer marks it modified and stores the new
    // property values.
    virtual void Modified() = 0;
};
using _di_IDesigner = DelphiInterface<IDesigner>;

// A component class as the palette offers it: its published-property description, which
// names the class and can make an instance.
using TComponentClass = const TClassInfo*;

// Edits one selected component: the verbs of its context menu and its double-click. The
// designer makes one for the selected component and drops it when the selection changes; an
// editor keeps no state between verbs.
class ORVANE_EXPORT TComponentEditor : public TObject {
public:
    TComponentEditor(TComponent* AComponent, _di_IDesigner ADesigner);

    // Double-click: runs verb 0 when there are verbs.
    virtual void Edit();
    virtual void ExecuteVerb(int Index);
    virtual UnicodeString GetVerb(int Index);
    virtual int GetVerbCount();

    TComponent* Component() const { return component_; }
    // A new reference to the designer of the form being edited.
    _di_IDesigner GetDesigner() const { return designer_; }

private:
    TComponent* component_;
    _di_IDesigner designer_;
};

// How the designer makes an editor of a registered editor class.
using TComponentEditorClass = std::unique_ptr<TComponentEditor> (*)(TComponent* AComponent, _di_IDesigner ADesigner);

template <class Editor>
std::unique_ptr<TComponentEditor> ComponentEditorClass(TComponent* AComponent, _di_IDesigner ADesigner)
{
    return std::make_unique<Editor>(AComponent, std::move(ADesigner));
}

// Offers the classes ComponentClasses[0..Last] on the palette page.
ORVANE_EXPORT void RegisterComponents(const UnicodeString& Page, const TComponentClass* ComponentClasses, int Last);
// The designer makes editors of this class for components of that class (and of classes
// derived from it that have no editor of their own).
ORVANE_EXPORT void RegisterComponentEditor(TComponentClass ComponentClass, TComponentEditorClass ComponentEditor);

}  // namespace Vcl
