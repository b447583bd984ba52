/*
 * Tests how TComponent owns, names and flags its components. An owner keeps its owned components
 * in a list, destroys them when it is destroyed, and drops one from the list when that one is
 * deleted on its own. It finds components by name ignoring case and passes its designing flag down
 * to them. TTracked appends its name to a shared log in its destructor, so a test can read the
 * order of destruction.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/TComponent.h"

using Rtl::UnicodeString;
using Vcl::EComponentError;
using Vcl::TComponent;
using Vcl::csDesigning;

namespace {

// Records the order in which components are destroyed.
class TTracked : public TComponent {
public:
    // The base constructor runs first, so the component is already in owner's list when SetName
    // checks its name against the others there.
    TTracked(TComponent* owner, std::vector<UnicodeString>* log, const UnicodeString& name) : TComponent(owner), log_(log)
    {
        SetName(name);
    }
    // This body runs before the base destructor, so the name is logged before this component's own
    // owned components are destroyed.
    ~TTracked() override { log_->push_back(Name()); }

private:
    std::vector<UnicodeString>* log_;
};

}  // namespace

TEST(ComponentTest, OwnerDestroysOwnedComponentsLastAddedFirst)
{
    std::vector<UnicodeString> log;
    {
        TComponent form(nullptr);
        auto* a = new TTracked(&form, &log, u"A");
        new TTracked(a, &log, u"A1");
        new TTracked(&form, &log, u"B");
        ASSERT_EQ(form.ComponentCount(), 2);
        EXPECT_EQ(form.Components(0), a);
        EXPECT_EQ(a->Owner(), &form);
    }
    // B was added last and goes first. A logs its name in its own destructor body, and only then
    // does its base destructor destroy A1, so A1 comes after A.
    EXPECT_EQ(log, (std::vector<UnicodeString>{u"B", u"A", u"A1"}));
}

TEST(ComponentTest, DeletingAnOwnedComponentLeavesItsOwner)
{
    std::vector<UnicodeString> log;
    TComponent form(nullptr);
    auto* a = new TTracked(&form, &log, u"A");
    new TTracked(&form, &log, u"B");
    // The deleted component takes itself out of form's list, so form will not destroy it a second
    // time.
    delete a;
    ASSERT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(form.Components(0)->Name(), u"B");
    EXPECT_EQ(form.FindComponent(u"A"), nullptr);
}

TEST(ComponentTest, NamesAreIdentifiersUniqueAmongTheOwnersComponents)
{
    TComponent form(nullptr);
    auto* a = new TComponent(&form);
    auto* b = new TComponent(&form);
    a->SetName(u"OvCommDevice1");
    EXPECT_EQ(form.FindComponent(u"ovcommdevice1"), a);  // found ignoring case
    // The uniqueness check ignores case, as FindComponent does, so this name clashes with a's.
    EXPECT_THROW(b->SetName(u"OVCOMMDEVICE1"), EComponentError);
    for (const char16_t* bad : {u"1Device", u"Comm Device", u"Gerät", u"a-b", u"."}) {
        EXPECT_THROW(b->SetName(bad), EComponentError) << Rtl::ToUtf8(bad);
    }
    // Each failed SetName left b's name as it was, which is empty.
    EXPECT_EQ(b->Name(), u"");
    b->SetName(u"_Device2");
    // Setting a component's current name again is not a clash with itself.
    a->SetName(u"OvCommDevice1");  // its own name again
    a->SetName(u"");               // unnamed components may be many
    b->SetName(u"");
    // An empty name is never looked up as a match, even though two components now have it.
    EXPECT_EQ(form.FindComponent(u""), nullptr);
}

TEST(ComponentTest, DesigningFlagReachesOwnedComponentsAndNewOnes)
{
    TComponent form(nullptr);
    auto* before = new TComponent(&form);
    EXPECT_EQ(form.ComponentState() & csDesigning, 0u);
    form.SetDesigning(true);
    auto* after = new TComponent(&form);
    // A component added before the flag was set gets it from the owner as well.
    EXPECT_NE(before->ComponentState() & csDesigning, 0u);
    EXPECT_NE(after->ComponentState() & csDesigning, 0u);
    form.SetDesigning(false);
    // Clearing the flag on the owner clears it on its components too.
    EXPECT_EQ(after->ComponentState() & csDesigning, 0u);
}
