/*
 * Registers two gauge classes and a component editor under a package token, then checks the
 * designer API against them: palette entries, editor lookup along the class parent chain,
 * reference counting of the designer interface, naming of new components, saving the form text on
 * change, and removal of every registration when the package goes. SetUp registers before each
 * test and TearDown unregisters after it, so each test starts from the same registry. The last two
 * tests need no fixture and check package loading and the symbol name that a unit's Register
 * function is looked up by.
 */
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/designer/DesignPackage.h"
#include "platform/designer/DesignRegistry.h"
#include "platform/designer/FormDesigner.h"
#include "platform/vcl/PropInfo.h"

using Rtl::UnicodeString;
using Vcl::_di_IDesigner;
using Vcl::ComponentEditorClass;
using Vcl::csDesigning;
using Vcl::RegisterComponentEditor;
using Vcl::RegisterComponents;
using Vcl::TComponent;
using Vcl::TComponentClass;
using Vcl::TComponentEditor;

namespace {

// A small component hierarchy: TGauge and its descendant TDialGauge, and an unrelated TLamp.
class TGauge : public TComponent {
public:
    using TComponent::TComponent;
    static const Vcl::TClassInfo& StaticClassInfo()
    {
        // The second field links the class to its parent's info, and the editor lookup follows
        // that link: a TDialGauge gets TGauge's editor. The function-local static gives each class
        // a single info object, so its address identifies the class and the tests compare these
        // pointers.
        static const Vcl::TClassInfo info{"TGauge", &TComponent::StaticClassInfo(), {}, Vcl::ComponentFactory<TGauge>};
        return info;
    }
    // Returns the class's own static info, so a component reached through a TComponent pointer
    // reports its real class.
    const Vcl::TClassInfo& PublishedInfo() const override { return StaticClassInfo(); }
};

class TDialGauge : public TGauge {
public:
    using TGauge::TGauge;
    static const Vcl::TClassInfo& StaticClassInfo()
    {
        static const Vcl::TClassInfo info{"TDialGauge", &TGauge::StaticClassInfo(), {}, Vcl::ComponentFactory<TDialGauge>};
        return info;
    }
    const Vcl::TClassInfo& PublishedInfo() const override { return StaticClassInfo(); }
};

class TLamp : public TComponent {
public:
    using TComponent::TComponent;
    static const Vcl::TClassInfo& StaticClassInfo()
    {
        static const Vcl::TClassInfo info{"TLamp", &TComponent::StaticClassInfo(), {}, Vcl::ComponentFactory<TLamp>};
        return info;
    }
    const Vcl::TClassInfo& PublishedInfo() const override { return StaticClassInfo(); }
};

// Two verbs; records what ran and tells the designer of a change on verb 1.
class TGaugeEditor : public TComponentEditor {
public:
    using TComponentEditor::TComponentEditor;
    // Shared by every editor instance and kept between tests, which is why SetUp clears it.
    static inline std::vector<int> executed;
    void ExecuteVerb(int Index) override
    {
        executed.push_back(Index);
        // Only verb 1 reports a change, so ModifiedCount rises for Reset and stays 0 after a
        // double-click, which runs verb 0.
        if (Index == 1) GetDesigner()->Modified();
    }
    // Any index other than 0 gives the Reset text, so callers stay within the GetVerbCount range
    // of 0 to 1.
    UnicodeString GetVerb(int Index) override { return Index == 0 ? u"&Calibrate..." : u"&Reset"; }
    int GetVerbCount() override { return 2; }
};

// The pointer holds its own address, which gives a unique non-null value that serves only to tell
// this package's registrations apart.
const void* const kPackage = &kPackage;

class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TGaugeEditor::executed.clear();
        // Registrations made while a package is set are recorded under it, so the calls that
        // follow must come between this line and the reset to nullptr. Otherwise UnregisterPackage
        // could not remove them.
        Designer::SetRegisteringPackage(kPackage);
        const TComponentClass classes[] = {&TGauge::StaticClassInfo(), &TDialGauge::StaticClassInfo()};
        // With the argument 1, both classes of the two-element array reach the palette, as the
        // first test checks.
        RegisterComponents(u"Instruments", classes, 1);
        RegisterComponentEditor(&TGauge::StaticClassInfo(), ComponentEditorClass<TGaugeEditor>);
        Designer::SetRegisteringPackage(nullptr);
    }
    // Removes everything SetUp registered, so the palette is empty again before the next test.
    void TearDown() override { Designer::UnregisterPackage(kPackage); }

    Designer::TFormDesigner designer{u"Form1"};
};

}  // namespace

TEST_F(DesignerTest, PaletteListsTheRegisteredClassesOnTheirPage)
{
    const auto entries = Designer::PaletteEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Page, u"Instruments");
    EXPECT_EQ(entries[0].Class, &TGauge::StaticClassInfo());
    EXPECT_EQ(entries[1].Class, &TDialGauge::StaticClassInfo());
}

TEST_F(DesignerTest, EditorServesTheClassAndItsDescendantsOnly)
{
    TComponent* dial = designer.CreateComponent(&TDialGauge::StaticClassInfo());
    // The editor found for TDialGauge is TGauge's, reached through the parent link, and it is
    // bound to the given component.
    auto editor = Designer::GetComponentEditor(dial, designer.Interface());
    EXPECT_EQ(editor->ClassName(), u"TGaugeEditor");
    EXPECT_EQ(editor->Component(), dial);
    EXPECT_EQ(editor->GetVerbCount(), 2);

    // A lamp built outside the designer, with no owner, whose class has no editor registered.
    TLamp lamp(nullptr);
    EXPECT_EQ(Designer::FindComponentEditor(lamp), nullptr);
    // With no registered editor the lookup still returns a default editor, and that editor has no
    // verbs.
    auto plain = Designer::GetComponentEditor(&lamp, designer.Interface());
    EXPECT_EQ(plain->GetVerbCount(), 0);
    plain->Edit();  // no verbs: nothing to run
    EXPECT_TRUE(TGaugeEditor::executed.empty());
}

TEST_F(DesignerTest, DoubleClickRunsTheFirstVerb)
{
    TComponent* gauge = designer.CreateComponent(&TGauge::StaticClassInfo());
    // Edit, the double-click action, runs verb 0, which does not call Modified.
    Designer::GetComponentEditor(gauge, designer.Interface())->Edit();
    EXPECT_EQ(TGaugeEditor::executed, std::vector<int>{0});
    EXPECT_EQ(designer.ModifiedCount(), 0);
}

TEST_F(DesignerTest, DesignerReferencesAreCountedAndReleased)
{
    TComponent* gauge = designer.CreateComponent(&TGauge::StaticClassInfo());
    {
        auto editor = Designer::GetComponentEditor(gauge, designer.Interface());
        EXPECT_EQ(designer.RefCount(), 1u);  // the editor's own
        {
            _di_IDesigner held = editor->GetDesigner();
            EXPECT_EQ(designer.RefCount(), 2u);
            _di_IDesigner copy = held;
            EXPECT_EQ(designer.RefCount(), 3u);
            // A move hands the reference over, so the count stays at 3 instead of rising to 4.
            _di_IDesigner moved = std::move(copy);
            EXPECT_EQ(designer.RefCount(), 3u);
        }
        // Verb 1 takes the designer through a temporary interface that is released by the end of
        // the statement, so afterwards only the editor's reference is left.
        editor->ExecuteVerb(1);
        EXPECT_EQ(designer.ModifiedCount(), 1);
        EXPECT_EQ(designer.RefCount(), 1u);
    }
    // Leaving the block destroys the editor, which releases the last reference.
    EXPECT_EQ(designer.RefCount(), 0u);
}

TEST_F(DesignerTest, NewComponentsAreNamedByClassAndInDesignMode)
{
    TComponent* first = designer.CreateComponent(&TGauge::StaticClassInfo());
    TComponent* second = designer.CreateComponent(&TGauge::StaticClassInfo());
    TComponent* dial = designer.CreateComponent(&TDialGauge::StaticClassInfo());
    // Each name is the class name without its leading T plus a counter kept per class: Gauge1,
    // Gauge2, and then DialGauge1 starts its own count.
    EXPECT_EQ(first->Name(), u"Gauge1");
    EXPECT_EQ(second->Name(), u"Gauge2");
    EXPECT_EQ(dial->Name(), u"DialGauge1");
    EXPECT_TRUE(dial->ComponentState() & csDesigning);
    EXPECT_EQ(first->Owner(), &designer.Form());
}

TEST_F(DesignerTest, ChangeNotificationStoresTheFormText)
{
    const std::string before = designer.SavedText();
    designer.CreateComponent(&TGauge::StaticClassInfo());
    // Creating a component alone does not write the text again; only Modified does, and after it
    // the text holds the new component's object line.
    EXPECT_EQ(designer.SavedText(), before) << "stored only when told";
    designer.Modified();
    EXPECT_NE(designer.SavedText().find("object Gauge1: TGauge"), std::string::npos) << designer.SavedText();
}

TEST_F(DesignerTest, UnloadingAPackageTakesItsRegistrationsAway)
{
    // Unregisters within the test; TearDown then calls it again for a package that has nothing
    // left.
    Designer::UnregisterPackage(kPackage);
    EXPECT_TRUE(Designer::PaletteEntries().empty());
    TGauge gauge(nullptr);
    EXPECT_EQ(Designer::FindComponentEditor(gauge), nullptr);
}

TEST(DesignPackageTest, LibrariesThatAreNoPackagesAreRefused)
{
    // Both a path that does not load and a library that loads but has no package record throw
    // EPackageError.
    EXPECT_THROW(Designer::TDesignPackage("/nonexistent/libNoSuchPackage.so"), Designer::EPackageError);
    // A loadable library without a package record.
    EXPECT_THROW(Designer::TDesignPackage("libc.so.6"), Designer::EPackageError);
}

TEST(DesignPackageTest, RegisterIsLookedUpByItsUnitsName)
{
    // Unit names of one, nineteen and more than ninety-nine characters. In the Itanium mangling
    // each name is preceded by its decimal length, so the three names cover a length of one, two
    // and three digits.
    for (const char* unit : {"Ovcommdesigneditors", "U", "A_unit_with_a_name_longer_than_ninetynine_characters_so_that_its_length_takes_three_digits_xxxxxxxxxxx"}) {
        int status = -1;
        // __cxa_demangle allocates its result with malloc, hence std::free as the deleter; status
        // 0 means the name was valid. For "U" the symbol is _ZN1U8RegisterEv, which demangles to
        // "U::Register()".
        std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(Designer::RegisterSymbol(unit).c_str(), nullptr, nullptr, &status), std::free);
        ASSERT_EQ(status, 0) << unit;
        EXPECT_EQ(std::string(name.get()), std::string(unit) + "::Register()");
    }
}
