/*
 * Implements the component ownership tree and its published class description. A component made
 * with an owner joins the owner's list and copies only its designing flag; destroying a component
 * deletes the components it owns, newest first, and then takes it out of its owner's list. Names
 * are checked as identifiers and must be unique among an owner's components, compared ignoring
 * ASCII case. The class descriptions chain TComponent to TPersistent, with Tag as the only
 * published property.
 */
#include "platform/vcl/TComponent.h"

#include <algorithm>

#include "platform/vcl/Identifier.h"
#include "platform/vcl/PropInfo.h"

namespace Vcl {

namespace {

// Folds only A to Z down to a to z, by adding 32 to the code unit, so other letters must match
// exactly; strings of different lengths never match. For example "Button1" matches "BUTTON1".
bool SameNameIgnoringCase(const UnicodeString& a, const UnicodeString& b)
{
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

}  // namespace

const Vcl::TClassInfo& TPersistent::PublishedInfo() const
{
    return StaticClassInfo();
}

const Vcl::TClassInfo& TPersistent::StaticClassInfo()
{
    // The root of the class description chain: no parent and no published properties.
    static const Vcl::TClassInfo info{"TPersistent", nullptr, {}};
    return info;
}

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner)
{
    if (owner_ == nullptr) return;
    owner_->components_.push_back(this);
    // Assignment rather than OR: the new component starts with csDesigning only, as its owner has
    // it.
    state_ = owner_->state_ & csDesigning;
}

TComponent::~TComponent()
{
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // Popping the child and clearing its owner pointer before the delete keeps the child's
        // destructor from erasing itself from the vector this loop is emptying.
        last->owner_ = nullptr;
        delete last;
    }
    if (owner_ != nullptr) std::erase(owner_->components_, this);
}

TComponent* TComponent::FindComponent(const UnicodeString& name) const
{
    // An empty name never matches, so unnamed components are never found and never clash.
    if (name.empty()) return nullptr;
    for (TComponent* c : components_) {
        if (SameNameIgnoringCase(c->name_, name)) return c;
    }
    return nullptr;
}

void TComponent::SetName(const UnicodeString& name)
{
    if (name == name_) return;
    if (!name.empty() && !Vcl::IsIdentifier(std::u16string_view(name))) throw EComponentError(u"\"" + name + u"\" is not a valid component name");
    if (owner_ != nullptr) {
        const TComponent* other = owner_->FindComponent(name);
        // The check against this lets a component change only the case of its own name, for
        // example from "edit1" to "Edit1".
        if (other != nullptr && other != this) throw EComponentError(u"A component named " + name + u" already exists");
    }
    name_ = name;
}

void TComponent::SetDesigning(bool designing)
{
    state_ = designing ? (state_ | csDesigning) : (state_ & ~TComponentState(csDesigning));
    // Recursion carries the flag to every descendant, not only to the direct children.
    for (TComponent* c : components_) c->SetDesigning(designing);
}

const Vcl::TClassInfo& TComponent::PublishedInfo() const
{
    return StaticClassInfo();
}

const Vcl::TClassInfo& TComponent::StaticClassInfo()
{
    // The parent pointer chains to TPersistent's description; Tag is published through the
    // TComponent::Tag member.
    static const Vcl::TClassInfo info{"TComponent", &TPersistent::StaticClassInfo(), {
        Vcl::OrdinalProperty<&TComponent::Tag, &TComponent::Tag>("Tag", Vcl::IntegerType<long>(), 0),
    }};
    return info;
}

}  // namespace Vcl
