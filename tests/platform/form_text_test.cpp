/*
 * Tests writing components to text and reading them back. WriteComponentText writes only the
 * properties that differ from their defaults. ReadComponentText checks the text line by line and
 * throws EFormTextError, whose message starts with the line it names. TGadget publishes one
 * property of each kind (integer through accessors, string, long field, bool, enumeration, nested
 * persistent, two events). TOwnerForm gives handlers a name through its method table, so text read
 * under another owner binds to that owner's methods. ChangeEverything moves every property away
 * from its default.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/vcl/FormText.h"
#include "platform/vcl/PropInfo.h"

using Rtl::Exception;
using Rtl::TCommNotifyEvent;
using Rtl::TNotifyEvent;
using Rtl::TObject;
using Rtl::UnicodeString;
using Vcl::TComponent;
using Vcl::TPersistent;

namespace {

// Written and read by name, in this order: "Colour = clBlue" is read, while "Colour = 1" is
// refused.
enum TColour { clRed, clGreen, clBlue };

// The description is built once, on the first call, and the reference to it stays valid for
// TGadget's class info.
const Vcl::TOrdinalType& ColourType()
{
    static const Vcl::TOrdinalType type = Vcl::TOrdinalType::Enumeration("TColour", {"clRed", "clGreen", "clBlue"});
    return type;
}

// Holds nested properties that are written under the owning property's name, as "Framing.Head" and
// "Framing.Doubled", not as a block of their own.
class TFraming : public TPersistent {
public:
    // The default here matches the 235 in the description, so an untouched TFraming writes
    // nothing; as an unsigned char, Head is read only from 0 to 255.
    unsigned char Head = 235;
    bool Doubled = false;

    const Vcl::TClassInfo& PublishedInfo() const override { return StaticClassInfo(); }
    static const Vcl::TClassInfo& StaticClassInfo()
    {
        // Getter and setter are the same field pointer, and each entry carries the default that
        // decides whether the value is written.
        static const Vcl::TClassInfo info{"TFraming", &TPersistent::StaticClassInfo(), {
            Vcl::OrdinalProperty<&TFraming::Head, &TFraming::Head>("Head", Vcl::IntegerType<unsigned char>(), 235),
            Vcl::OrdinalProperty<&TFraming::Doubled, &TFraming::Doubled>("Doubled", Vcl::BoolType(), false),
        }};
        return info;
    }
};

// One published property of every kind, read and written through accessors or fields.
class TGadget : public TComponent {
public:
    // With an owner, the gadget is counted by the owner's ComponentCount and found by
    // FindComponent, which later tests rely on.
    explicit TGadget(TComponent* owner) : TComponent(owner) {}

    int fGetCount() const { return count_; }
    void fSetCount(int v)
    {
        // The value 666 makes the setter throw, so a read that reaches "Count = 666" fails in the
        // setter itself. That test expects "cannot set Count: refused" on the line that names it.
        if (v == 666) throw Exception(u"refused");
        count_ = v;
    }
    const UnicodeString& fGetLabel() const { return label_; }
    void fSetLabel(const UnicodeString& s) { label_ = s; }
    TFraming* fGetFraming() const { return framing_.get(); }

    long Size = 4096;
    bool Enabled = true;
    TColour Colour = clRed;
    TCommNotifyEvent OnNotify;
    TNotifyEvent OnDone;

    const Vcl::TClassInfo& PublishedInfo() const override { return StaticClassInfo(); }
    static const Vcl::TClassInfo& StaticClassInfo()
    {
        // The expected texts list these properties in this order, after Tag from TComponent.
        // ComponentFactory lets the reader make a TGadget from its class name, as nested blocks
        // and CreateComponentFromText need.
        static const Vcl::TClassInfo info{"TGadget", &TComponent::StaticClassInfo(), {
            Vcl::OrdinalProperty<&TGadget::fGetCount, &TGadget::fSetCount>("Count", Vcl::IntegerType<int>(), 0),
            Vcl::StringProperty<&TGadget::fGetLabel, &TGadget::fSetLabel>("Label"),
            Vcl::OrdinalProperty<&TGadget::Size, &TGadget::Size>("Size", Vcl::IntegerType<long>(), 4096),
            Vcl::OrdinalProperty<&TGadget::Enabled, &TGadget::Enabled>("Enabled", Vcl::BoolType(), true),
            Vcl::OrdinalProperty<&TGadget::Colour, &TGadget::Colour>("Colour", ColourType(), clRed),
            Vcl::ObjectProperty<&TGadget::fGetFraming, TFraming>("Framing"),
            Vcl::EventProperty<&TGadget::OnNotify>("OnNotify"),
            Vcl::EventProperty<&TGadget::OnDone>("OnDone"),
        }, Vcl::ComponentFactory<TGadget>};
        return info;
    }

private:
    int count_ = 0;
    UnicodeString label_;
    std::unique_ptr<TFraming> framing_ = std::make_unique<TFraming>();
};

// The comma expression runs the registration during static initialisation, before any test reads
// "TGadget" as a class name.
const bool gadgetRegistered = (Vcl::RegisterClass(TGadget::StaticClassInfo()), true);

// An owner whose methods handlers are bound to by name.
class TOwnerForm : public TComponent {
public:
    TOwnerForm() : TComponent(nullptr)
    {
        // Add returns the table, which allows the chained call. The writer looks up a bound
        // handler here to find its name, and the reader turns a name back into a handler bound to
        // this form.
        methods_.Add("GadgetNotify", TCommNotifyEvent::Bind<&TOwnerForm::GadgetNotify>(this))
            .Add("GadgetDone", TNotifyEvent::Bind<&TOwnerForm::GadgetDone>(this));
    }
    void GadgetNotify(TObject*, int type) { lastNotify = type; }
    void GadgetDone(TObject*) { ++done; }
    // A handler is written as the name it has in this table. HandlersWithoutANameCannotBeSaved
    // shows that a gadget with no owner can neither save nor read one.
    const Vcl::TMethodTable* MethodTable() const override { return &methods_; }

    int lastNotify = 0;
    int done = 0;

private:
    Vcl::TMethodTable methods_;
};

// The name becomes the "object Name:" of the header; tests also read text carrying another name
// into gadgets made here.
TGadget* NewGadget(TComponent* owner, const char16_t* name)
{
    auto* g = new TGadget(owner);
    g->SetName(name);
    return g;
}

// The values sit at edges: INT_MIN is written as -2147483647 - 1 because the literal 2147483648 is
// not an int. The label holds a quote, a backslash, CJK text, a character outside the BMP and a
// tab. Head 0 differs from its default of 235.
void ChangeEverything(TGadget& g, TOwnerForm& form)
{
    g.Tag = -7;
    g.fSetCount(-2147483647 - 1);
    g.fSetLabel(u"COM\"5\\ 串口 \U0001F600\t");
    g.Size = 9223372036854775807L;
    g.Enabled = false;
    g.Colour = clBlue;
    g.fGetFraming()->Head = 0;
    g.fGetFraming()->Doubled = true;
    g.OnNotify = TCommNotifyEvent::Bind<&TOwnerForm::GadgetNotify>(&form);
    g.OnDone = TNotifyEvent::Bind<&TOwnerForm::GadgetDone>(&form);
}

}  // namespace

// A fresh gadget writes only its header and "end". Each change then adds one line: Tag first, the
// nested Doubled as a dotted name, and the handler by its method name.
TEST(FormTextTest, WritesOnlyWhatDiffersFromTheDefaults)
{
    TOwnerForm form;
    TGadget* g = NewGadget(&form, u"Gadget1");
    EXPECT_EQ(Vcl::WriteComponentText(*g), "object Gadget1: TGadget\nend\n");
    g->fSetCount(3);
    g->fGetFraming()->Doubled = true;
    g->OnDone = TNotifyEvent::Bind<&TOwnerForm::GadgetDone>(&form);
    g->Tag = 1;
    EXPECT_EQ(Vcl::WriteComponentText(*g),
              "object Gadget1: TGadget\n"
              "  Tag = 1\n"
              "  Count = 3\n"
              "  Framing.Doubled = True\n"
              "  OnDone = GadgetDone\n"
              "end\n");
}

TEST(FormTextTest, RoundTripsEveryPropertyChanged)
{
    TOwnerForm form;
    TGadget* g = NewGadget(&form, u"Gadget1");
    ChangeEverything(*g, form);
    const std::string text = Vcl::WriteComponentText(*g);
    EXPECT_EQ(text,
              "object Gadget1: TGadget\n"
              "  Tag = -7\n"
              "  Count = -2147483648\n"
              "  Label = \"COM\\\"5\\\\ 串口 \U0001F600\\u0009\"\n"
              "  Size = 9223372036854775807\n"
              "  Enabled = False\n"
              "  Colour = clBlue\n"
              "  Framing.Head = 0\n"
              "  Framing.Doubled = True\n"
              "  OnNotify = GadgetNotify\n"
              "  OnDone = GadgetDone\n"
              "end\n");

    // The copy belongs to another form: the name comes from the text, and the handlers bind to
    // other's methods. Calling them changes other's counters and leaves form's at 0.
    TOwnerForm other;
    TGadget* copy = new TGadget(&other);
    Vcl::ReadComponentText(text, *copy);
    EXPECT_EQ(copy->Name(), u"Gadget1");
    EXPECT_EQ(copy->fGetLabel(), g->fGetLabel());
    EXPECT_EQ(copy->Size, g->Size);
    EXPECT_EQ(copy->fGetFraming()->Head, 0);
    // The handlers are bound to the methods of the new owner.
    copy->OnNotify(copy, 42);
    copy->OnDone(copy);
    EXPECT_EQ(other.lastNotify, 42);
    EXPECT_EQ(other.done, 1);
    EXPECT_EQ(form.done, 0);
    // Writing the copy gives the same text again, so nothing was lost in the read.
    EXPECT_EQ(Vcl::WriteComponentText(*copy), text);
}

TEST(FormTextTest, RoundTripsAwkwardStrings)
{
    // The samples include text that looks like an escape, control characters, unpaired surrogates
    // and strings that resemble syntax ("a = b", "end").
    const UnicodeString samples[] = {
        u"x", u"\"", u"\\u0041", u"\x01\x1F\x7F", u"中文 繁體", u"\U0001F600",
        std::u16string(1, char16_t(0xD800)) + u"a" + std::u16string(1, char16_t(0xDC00)),  // unpaired surrogates
        u"a = b", u"end", u" blank ",
    };
    for (const auto& s : samples) {
        // Gadgets without an owner are enough here, since only the label is set and no handler
        // needs a name.
        TGadget g(nullptr), copy(nullptr);
        g.fSetLabel(s);
        Vcl::ReadComponentText(Vcl::WriteComponentText(g), copy);
        EXPECT_EQ(copy.fGetLabel(), s) << Vcl::WriteComponentText(g);
    }
}

TEST(FormTextTest, ReadsLooseLayout)
{
    TOwnerForm form;
    TGadget* g = NewGadget(&form, u"Gadget1");
    // CRLF line ends, tabs, blank lines and spaces around ':', '=' and after the closing quote are
    // all accepted.
    Vcl::ReadComponentText("\r\n\tobject   Gadget1 :TGadget\r\n\r\n Count=5\r\n\t\tLabel =   \"a\"  \r\nend\r\n\n", *g);
    EXPECT_EQ(g->fGetCount(), 5);
    EXPECT_EQ(g->fGetLabel(), u"a");
}

// Every case must be refused with the line both in e.Line and as the "line N: " prefix of the
// message. Each also leaves the gadget unchanged, with no component created. The later setter test
// shows that a throwing setter keeps the values set before it.
TEST(FormTextTest, RejectsMalformedTextNamingTheLineAndChangesNothing)
{
    struct Case {
        const char* text;
        int line;
        const char* says;
    } cases[] = {
        {"", 1, "no object block"},
        {"\n\n", 2, "no object block"},
        {"Count = 1\n", 1, "expected \"object Name: Class\""},
        {"object Gadget1 TGadget\nend\n", 1, "expected \"object Name: Class\""},
        {"object 1x: TGadget\nend\n", 1, "expected \"object Name: Class\""},
        {"object Gadget1: TOther\nend\n", 1, "not a TGadget"},
        {"object Gadget1: TGadget\n  Count = 1\n", 2, "no \"end\""},
        {"object Gadget1: TGadget\n  Count = 1\nend\nend\n", 4, "text after the end"},
        {"end\n", 1, "\"end\" without"},
        {"object Gadget1: TGadget\nend\nobject Gadget2: TGadget\nend\n", 3, "text after the end"},
        {"object Gadget1: TGadget\n  Count 1\nend\n", 2, "expected \"Name = value\""},
        {"object Gadget1: TGadget\n  Count =\nend\n", 2, "no value"},
        {"object Gadget1: TGadget\n  Cou nt = 1\nend\n", 2, "not a property name"},
        {"object Gadget1: TGadget\n  Framing. = 1\nend\n", 2, "not a property name"},
        {"object Gadget1: TGadget\n  Count = 1\n  Baudrate = 9600\nend\n", 3, "unknown property \"Baudrate\" in TGadget"},
        {"object Gadget1: TGadget\n  Framing.Tail = 1\nend\n", 2, "unknown property \"Tail\" in TFraming"},
        {"object Gadget1: TGadget\n  Count.Head = 1\nend\n", 2, "has no properties"},
        {"object Gadget1: TGadget\n  Framing = 1\nend\n", 2, "is an object"},
        {"object Gadget1: TGadget\n  Count = abc\nend\n", 2, "bad value \"abc\" for Count: expected a whole number from -2147483648"},
        {"object Gadget1: TGadget\n  Count = 1.5\nend\n", 2, "bad value"},
        {"object Gadget1: TGadget\n  Count = +1\nend\n", 2, "bad value"},
        {"object Gadget1: TGadget\n  Count = 2147483648\nend\n", 2, "bad value"},
        {"object Gadget1: TGadget\n  Count = 99999999999999999999999\nend\n", 2, "bad value"},
        {"object Gadget1: TGadget\n  Framing.Head = 256\nend\n", 2, "from 0 to 255"},
        {"object Gadget1: TGadget\n  Framing.Head = -1\nend\n", 2, "from 0 to 255"},
        {"object Gadget1: TGadget\n  Enabled = yes\nend\n", 2, "one of False, True"},
        {"object Gadget1: TGadget\n  Colour = clPink\nend\n", 2, "one of clRed, clGreen, clBlue"},
        {"object Gadget1: TGadget\n  Colour = 1\nend\n", 2, "bad value"},
        {"object Gadget1: TGadget\n  Label = COM1\nend\n", 2, "double quotes"},
        {"object Gadget1: TGadget\n  Label = \"COM1\nend\n", 2, "no closing quote"},
        {"object Gadget1: TGadget\n  Label = \"COM1\\\"\nend\n", 2, "no closing quote"},
        {"object Gadget1: TGadget\n  Label = \"a\" b\nend\n", 2, "after the closing quote"},
        {"object Gadget1: TGadget\n  Label = \"a\\qb\"\nend\n", 2, "bad escape"},
        {"object Gadget1: TGadget\n  Label = \"a\\u12G4\"\nend\n", 2, "bad escape"},
        {"object Gadget1: TGadget\n  Label = \"a\\u12\"\nend\n", 2, "bad escape"},
        {"object Gadget1: TGadget\n  Label = \"\xFF\"\nend\n", 2, "not valid UTF-8"},
        {"object Gadget1: TGadget\n  Label = \"a\tb\"\nend\n", 2, "control character"},
        {"object Gadget1: TGadget\n  OnDone = Nowhere\nend\n", 2, "unknown handler Nowhere for OnDone"},
        {"object Gadget1: TGadget\n  OnDone = GadgetNotify\nend\n", 2, "takes other arguments"},
        {"object Gadget1: TGadget\n  OnDone = \"GadgetDone\"\nend\n", 2, "expected the name of a handler"},
        {"object Gadget1: TGadget\n  object Inner: TUnknown\n  end\nend\n", 2, "unknown component class TUnknown"},
        {"object Gadget1: TGadget\n  object Inner: TGadget\n    Count = x\n  end\nend\n", 3, "bad value"},
        {"object Gadget1: TGadget\n  object Inner: TGadget\n  Count = 1\nend\n", 4, "object block of line 1"},
    };
    // A new form for each case, so ComponentCount shows only what the failed read itself created.
    for (const auto& c : cases) {
        TOwnerForm form;
        TGadget* g = NewGadget(&form, u"Before");
        g->fSetCount(12);
        // The count of 12 makes the "unchanged" check meaningful: a read that reset it would
        // change the saved text.
        const std::string before = Vcl::WriteComponentText(*g);
        try {
            Vcl::ReadComponentText(c.text, *g);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Vcl::EFormTextError& e) {
            EXPECT_EQ(e.Line, c.line) << c.text << "\n" << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << "\n" << e.what();
            // rfind with position 0 only matches at the start, so this checks that the message
            // begins with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
        }
        EXPECT_EQ(Vcl::WriteComponentText(*g), before) << c.text;
        EXPECT_EQ(g->ComponentCount(), 0) << c.text;
    }
}

// The text opens 40 blocks and never closes one; the read is refused at the 33rd opening line.
// "object TGadget" without a name is accepted as a header.
TEST(FormTextTest, RefusesDeepNesting)
{
    std::string text;
    for (int i = 0; i < 40; ++i) text += "object TGadget\n";
    TGadget g(nullptr);
    try {
        Vcl::ReadComponentText(text, g);
        FAIL();
    } catch (const Vcl::EFormTextError& e) {
        EXPECT_EQ(e.Line, 33);
    }
}

TEST(FormTextTest, AWriterFailureNamesTheLineAndKeepsWhatWasSetBefore)
{
    TGadget g(nullptr);
    try {
        Vcl::ReadComponentText("object TGadget\n  Tag = 5\n  Count = 666\n  Size = 1\nend\n", g);
        FAIL();
    } catch (const Vcl::EFormTextError& e) {
        EXPECT_EQ(e.Line, 3);
        EXPECT_STREQ(e.what(), "line 3: cannot set Count: refused");
    }
    EXPECT_EQ(g.Tag, 5);
    EXPECT_EQ(g.Size, 4096);
}

TEST(FormTextTest, HandlersWithoutANameCannotBeSaved)
{
    TOwnerForm form, stranger;
    TGadget* g = NewGadget(&form, u"Gadget1");
    // The form's table has a GadgetNotify too, but bound to form, not stranger. The writer finds
    // no name for this handler.
    g->OnNotify = TCommNotifyEvent::Bind<&TOwnerForm::GadgetNotify>(&stranger);  // not the owner's method
    EXPECT_THROW(Vcl::WriteComponentText(*g), Vcl::EFormTextError);
    TGadget orphan(nullptr);  // no owner and no table of its own
    orphan.OnDone = TNotifyEvent::Bind<&TOwnerForm::GadgetDone>(&form);
    EXPECT_THROW(Vcl::WriteComponentText(orphan), Vcl::EFormTextError);
    // Reading a handler name into the gadget with no owner is refused as well.
    EXPECT_THROW(Vcl::ReadComponentText("object TGadget\n OnDone = GadgetDone\nend\n", orphan), Vcl::EFormTextError);
}

// The form's owned gadgets are written as indented nested blocks. Reading into other finds the
// existing GadgetB by name and changes it, and makes GadgetA through the registry, owned by other.
TEST(FormTextTest, OwnedComponentsAreWrittenAndFoundOrMadeWhenRead)
{
    TOwnerForm form;
    form.SetName(u"Form1");
    TGadget* a = NewGadget(&form, u"GadgetA");
    a->fSetCount(1);
    a->OnDone = TNotifyEvent::Bind<&TOwnerForm::GadgetDone>(&form);
    NewGadget(&form, u"GadgetB")->Colour = clGreen;
    const std::string text = Vcl::WriteComponentText(form);
    EXPECT_EQ(text,
              "object Form1: TOwnerForm\n"
              "  object GadgetA: TGadget\n"
              "    Count = 1\n"
              "    OnDone = GadgetDone\n"
              "  end\n"
              "  object GadgetB: TGadget\n"
              "    Colour = clGreen\n"
              "  end\n"
              "end\n");

    TOwnerForm other;
    TGadget* existing = NewGadget(&other, u"GadgetB");
    Vcl::ReadComponentText(text, other);
    ASSERT_EQ(other.ComponentCount(), 2);
    EXPECT_EQ(other.FindComponent(u"GadgetB"), existing);
    EXPECT_EQ(existing->Colour, clGreen);
    auto* made = dynamic_cast<TGadget*>(other.FindComponent(u"GadgetA"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->fGetCount(), 1);
    made->OnDone(made);
    EXPECT_EQ(other.done, 1);
}

TEST(FormTextTest, CreatesARegisteredComponentFromText)
{
    TOwnerForm form;
    // The gadget is made with owner &form. The two failed creations that follow leave form with
    // this one component only.
    TComponent* c = Vcl::CreateComponentFromText("object Gadget7: TGadget\n  Count = 7\n  OnNotify = GadgetNotify\nend\n", &form);
    auto* g = dynamic_cast<TGadget*>(c);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Owner(), &form);
    EXPECT_EQ(g->Name(), u"Gadget7");
    EXPECT_EQ(g->fGetCount(), 7);
    EXPECT_THROW(Vcl::CreateComponentFromText("object X: TGadget\n  Count = x\nend\n", &form), Vcl::EFormTextError);
    EXPECT_THROW(Vcl::CreateComponentFromText("object X: TNothing\nend\n", &form), Vcl::EFormTextError);
    EXPECT_EQ(form.ComponentCount(), 1);
}

// Every truncation of a valid text, and every byte of it replaced by a few others, is either
// read or refused with EFormTextError; nothing else escapes. A refused text leaves the
// component as it was; a text that was read saves a text that reads back to itself.
TEST(FormTextTest, DamagedTextIsReadOrRefusedCleanly)
{
    // Inner makes the text contain a nested block, so the damage also reaches nested reading.
    TOwnerForm form;
    TGadget* g = NewGadget(&form, u"Gadget1");
    ChangeEverything(*g, form);
    NewGadget(g, u"Inner")->fSetCount(3);
    const std::string text = Vcl::WriteComponentText(*g);
    TOwnerForm fresh;
    // This is what an untouched Gadget1 writes; a refused read must leave the target writing
    // exactly this.
    const std::string freshText = Vcl::WriteComponentText(*NewGadget(&fresh, u"Gadget1"));
    // Each attempt reads into a new form and gadget, so no state carries over from one attempt to
    // the next.
    const auto readInto = [](const std::string& t, std::string& saved) {
        TOwnerForm target;
        TGadget* gadget = NewGadget(&target, u"Gadget1");
        bool read = true;
        try {
            Vcl::ReadComponentText(t, *gadget);
        } catch (const Vcl::EFormTextError&) {
            read = false;
        }
        saved = Vcl::WriteComponentText(*gadget);
        return read;
    };
    int read = 0, refused = 0;
    const auto attempt = [&](const std::string& damaged) {
        std::string saved, savedAgain;
        if (!readInto(damaged, saved)) {
            ++refused;
            EXPECT_EQ(saved, freshText) << "refused, yet changed:\n" << damaged;
        } else {
            ++read;
            // Text that was read need not equal the damaged input, but what it saves must read
            // again and save the same text.
            ASSERT_TRUE(readInto(saved, savedAgain)) << saved;
            EXPECT_EQ(savedAgain, saved) << damaged;
        }
    };
    // The text itself reads back to itself, so the damaged ones start from a text that reads.
    std::string whole;
    ASSERT_TRUE(readInto(text, whole));
    EXPECT_EQ(whole, text);
    // n runs to size inclusive, so the empty text and the whole text are both tried.
    for (size_t n = 0; n <= text.size(); ++n) attempt(text.substr(0, n));
    for (size_t i = 0; i < text.size(); ++i) {
        // The substitutes are NUL, syntax characters, newline, a letter, a digit and 0xC3, a UTF-8
        // lead byte that usually breaks the sequence it lands in.
        for (char c : {'\0', '"', '\\', '=', '.', ':', '\n', 'x', '9', '\xC3'}) {
            std::string damaged = text;
            damaged[i] = c;
            attempt(damaged);
        }
    }
    // Both ways were taken: the damage reached the reader's checks and left texts it reads.
    EXPECT_GT(read, 0);
    // Both counters must be non-zero, so the damage reached the reader's checks and also left
    // texts it reads.
    EXPECT_GT(refused, 0);
}
