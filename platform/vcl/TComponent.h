#pragma once
// The class library's persistent and component base classes, reduced to what the library, its
// dialogs and the designer plug-in use: ownership (owned components are destroyed with their
// owner), a name unique among the owner's components, a tag, the designing flag, and the
// published-property description through which settings are saved and loaded (PropInfo.h,
// FormText.h).
#include <vector>

#include "platform/rtl/Export.h"
#include "platform/rtl/TObject.h"
#include "platform/rtl/UnicodeString.h"

namespace Vcl {

using Rtl::Exception;
using Rtl::TObject;
using Rtl::UnicodeString;

struct TClassInfo;
class TMethodTable;

// An object whose published properties can be saved and loaded, on its own or nested in a
// component (a component's frame settings, for example).
class ORVANE_EXPORT TPersistent : public TObject {
public:
    // The published properties of the object's class: none for the base.
    virtual const Vcl::TClassInfo& PublishedInfo() const;
    static const Vcl::TClassInfo& StaticClassInfo();
};

// Flags of TComponent::ComponentState().
enum TComponentStateFlag : unsigned {
    csDesigning = 1u << 0,  // the component is being edited in the form designer
};
using TComponentState = unsigned;

class ORVANE_EXPORT EComponentError : public Exception {
public:
    using Exception::Exception;
};

class ORVANE_EXPORT TComponent : public TPersistent {
public:
    // A component with an owner must be made with new: the owner deletes it.
    explicit TComponent(TComponent* AOwner);
    // Deletes the owned components, the most recently added first, then leaves the owner.
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
    // The owned component of that name (compared ignoring ASCII case), or null.
    TComponent* FindComponent(const UnicodeString& name) const;

    const UnicodeString& Name() const { return name_; }
    // Raises EComponentError when the name is not empty and not an identifier (a letter or
    // underscore, then letters, digits and underscores), or when another component of the same
    // owner has it.
    void SetName(const UnicodeString& name);

    long Tag = 0;

    TComponentState ComponentState() const { return state_; }
    // Sets or clears csDesigning on this component and on every component it owns.
    void SetDesigning(bool designing);

    // The methods that saved event handlers are bound to by name, when this component is the
    // owner of the components being saved or loaded; null when it offers none.
    virtual const Vcl::TMethodTable* MethodTable() const { return nullptr; }

    const Vcl::TClassInfo& PublishedInfo() const override;
    static const Vcl::TClassInfo& StaticClassInfo();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    UnicodeString name_;
    TComponentState state_ = 0;
};

}  // namespace Vcl
