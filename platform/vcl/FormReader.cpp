// Reading saved-settings text into components (FormText.h). Three steps: the text is parsed into
// blocks; every line is checked against the classes' property tables and turned into a value;
// only then are the values written, so a faulty text changes nothing.
#include <algorithm>
#include <any>
#include <memory>
#include <vector>

#include "platform/vcl/FormText.h"
#include "platform/vcl/Identifier.h"
#include "platform/vcl/PropInfo.h"

namespace Vcl {

namespace {

// Most object blocks open at once, the root included: a 33rd nested object line fails, which also
// bounds the recursion of ResolveBlock and Apply.
constexpr size_t kMaxDepth = 32;

// One "Path = value" line, with its value still as text and its line number kept for later
// messages.
struct Assignment {
    int Line;
    std::string Path;
    std::string Value;
};

// Line stays 0 on a default Block, which is how Parse tells that no object line was seen at all.
struct Block {
    int Line = 0;
    std::string Name;
    std::string ClassName;
    std::vector<Assignment> Assignments;
    std::vector<Block> Children;
};

// Only spaces and tabs count as blanks; Parse takes off a line's trailing '\r' before calling
// this.
std::string_view Trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// What a message shows of a piece of the text: at most 40 bytes, quoted.
std::string Shown(std::string_view s)
{
    std::string shown = "\"";
    shown.append(s.substr(0, 40));
    shown.append(s.size() > 40 ? "...\"" : "\"");
    return shown;
}

// Every fault of the text leaves as an EFormTextError that carries the line it was found on.
[[noreturn]] void Fail(int line, const std::string& message)
{
    throw EFormTextError(line, message);
}

// ---------------------------------------------------------------------------------------------
// Step 1: lines into blocks.

Block ParseHeader(int line, std::string_view rest)
{
    // rest is what follows the word "object": "Button1: TButton" gives Name Button1 and ClassName
    // TButton, while "TButton" alone, with no colon, gives an empty Name.
    Block b;
    b.Line = line;
    const size_t colon = rest.find(':');
    const std::string_view name = colon == std::string_view::npos ? std::string_view() : Trim(rest.substr(0, colon));
    const std::string_view className = colon == std::string_view::npos ? rest : Trim(rest.substr(colon + 1));
    if ((colon != std::string_view::npos && !IsIdentifier(name)) || !IsIdentifier(className)) {
        Fail(line, "expected \"object Name: Class\", found " + Shown(rest));
    }
    b.Name = name;
    b.ClassName = className;
    return b;
}

// Each dot-separated part goes to IsIdentifier; on the last part find returns npos, so substr
// takes the rest and the loop ends after it.
bool IsPropertyPath(std::string_view path)
{
    for (;;) {
        const size_t dot = path.find('.');
        if (!IsIdentifier(path.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        path.remove_prefix(dot + 1);
    }
}

// open is the stack of blocks whose "end" has not come yet; assignments go to its top, nested
// object lines become children of its top.
Block Parse(std::string_view text)
{
    Block root;
    std::vector<Block*> open;
    bool closed = false;
    int line = 0;
    // A last line without '\n' ends at text.size(); start then passes the end and the loop stops,
    // so a final newline adds no empty line.
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view s = text.substr(start, end - start);
        start = end + 1;
        ++line;
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        s = Trim(s);
        if (s.empty()) continue;
        // Only one top-level block is read: once the root's "end" has come, only blank lines may
        // follow.
        if (closed) Fail(line, "text after the end of the object block: " + Shown(s));
        // The word must stand alone, so a line such as "objects = 1" is read as an assignment.
        if (s.starts_with("object") && (s.size() == 6 || s[6] == ' ' || s[6] == '\t')) {
            if (open.size() == kMaxDepth) Fail(line, "objects nested more than " + std::to_string(kMaxDepth) + " deep");
            Block b = ParseHeader(line, Trim(s.substr(6)));
            if (open.empty()) {
                root = std::move(b);
                open.push_back(&root);
            } else {
                // Pushing may move the parent's earlier children, but those are already closed and
                // off the stack, so every pointer in open stays valid.
                open.back()->Children.push_back(std::move(b));
                open.push_back(&open.back()->Children.back());
            }
        } else if (s == "end") {
            if (open.empty()) Fail(line, "\"end\" without an object line before it");
            open.pop_back();
            closed = open.empty();
        } else {
            if (open.empty()) Fail(line, "expected \"object Name: Class\", found " + Shown(s));
            // The split is at the first '=', so a value may hold '=' itself, as in Caption =
            // "a=b".
            const size_t eq = s.find('=');
            if (eq == std::string_view::npos) Fail(line, "expected \"Name = value\" or \"end\", found " + Shown(s));
            const std::string_view path = Trim(s.substr(0, eq));
            const std::string_view value = Trim(s.substr(eq + 1));
            if (!IsPropertyPath(path)) Fail(line, Shown(path) + " is not a property name");
            if (value.empty()) Fail(line, "no value after \"" + std::string(path) + " =\"");
            open.back()->Assignments.push_back({line, std::string(path), std::string(value)});
        }
    }
    line = std::max(line, 1);  // faults at the end of the text are put on its last line
    if (root.Line == 0) Fail(line, "no object block");
    if (!open.empty()) {
        Fail(line, "the text ends inside the object block of line " + std::to_string(open.back()->Line) + ", which has no \"end\"");
    }
    return root;
}

// ---------------------------------------------------------------------------------------------
// Step 2: lines into values.

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

UnicodeString Unquoted(int line, const std::string& name, std::string_view v)
{
    if (v.size() < 2 || v.front() != '"') Fail(line, "bad value " + Shown(v) + " for " + name + ": expected a string in double quotes");
    UnicodeString out;
    std::string run;  // UTF-8 bytes since the last escape
    const auto flush = [&] {
        const UnicodeString converted = Rtl::FromUtf8(run);
        // Bytes that do not come back unchanged from the round trip are taken as invalid UTF-8.
        if (Rtl::ToUtf8(converted) != run) Fail(line, "the string for " + name + " is not valid UTF-8");
        out += converted;
        run.clear();
    };
    size_t i = 1;
    // The loop stops at the first quote that no backslash escapes; an escaped quote is consumed
    // through ++i below.
    for (; i < v.size() && v[i] != '"'; ++i) {
        const unsigned char c = static_cast<unsigned char>(v[i]);
        if (c < 0x20 || c == 0x7F) Fail(line, "control character in the string for " + name + "; write it as \\u00XX");
        if (c != '\\') {
            run += static_cast<char>(c);
            continue;
        }
        if (i + 1 < v.size() && (v[i + 1] == '"' || v[i + 1] == '\\')) {
            run += v[++i];
            continue;
        }
        int unit = 0;
        for (size_t k = 2; k <= 5; ++k) {
            const int d = i + k < v.size() && v[i + 1] == 'u' ? HexDigit(v[i + k]) : -1;
            if (d < 0) Fail(line, "bad escape in the string for " + name + ": use \\\", \\\\ or \\uXXXX");
            unit = unit * 16 + d;
        }
        flush();
        out += static_cast<char16_t>(unit);
        // i sits on the backslash; adding 5 lands it on the last hex digit, and the loop's ++i
        // moves past it.
        i += 5;
    }
    if (i >= v.size()) Fail(line, "the string for " + name + " has no closing quote");
    // The closing quote has to be the value's last character.
    if (i + 1 != v.size()) Fail(line, "text after the closing quote of the string for " + name);
    flush();
    return out;
}

// The hint for a bad ordinal value: a range such as "a whole number from 0 to 255", or the
// enumeration's names joined by commas.
std::string Expected(const TOrdinalType& type)
{
    if (!type.IsEnumeration()) return "a whole number from " + std::to_string(type.Min) + " to " + std::to_string(type.Max);
    std::string names;
    for (const char* n : type.Names) names += (names.empty() ? "" : ", ") + std::string(n);
    return "one of " + names;
}

// One assignment checked and converted; only the field for its property's kind holds the value.
struct Setting {
    int Line = 0;
    std::vector<const TPropInfo*> Objects;  // the nested objects on the way to Property
    const TPropInfo* Property = nullptr;
    long long Ordinal = 0;
    UnicodeString String;
    std::any Handler;
};

// Mirrors the Block tree; Source points into the parsed blocks, which have to outlive the plan.
struct Plan {
    const Block* Source;
    const TClassInfo* Class;
    std::vector<Setting> Settings;
    std::vector<Plan> Children;
};

// Walks the dotted path through the class tables: every part before the last has to be an object
// property, whose class is searched for the next part. "Font.Size" puts Font into Objects and Size
// into Property.
Setting Resolve(const Assignment& a, const TClassInfo& componentClass, const TMethodTable* methods)
{
    Setting s;
    s.Line = a.Line;
    const TClassInfo* info = &componentClass;
    std::string_view path = a.Path;
    for (;;) {
        const size_t dot = path.find('.');
        const std::string_view name = path.substr(0, dot);
        const TPropInfo* p = info->Find(name);
        if (p == nullptr) Fail(a.Line, "unknown property \"" + std::string(name) + "\" in " + info->ClassName);
        if (dot == std::string_view::npos) {
            s.Property = p;
            break;
        }
        if (p->Kind != TPropKind::Object) Fail(a.Line, Shown(name) + " of " + info->ClassName + " has no properties of its own");
        s.Objects.push_back(p);
        info = &p->ObjectClass();
        path.remove_prefix(dot + 1);
    }
    const TPropInfo& p = *s.Property;
    const std::string& v = a.Value;
    switch (p.Kind) {
    case TPropKind::Ordinal: {
        const auto value = p.Type->FromText(v);
        if (!value) Fail(a.Line, "bad value " + Shown(v) + " for " + a.Path + ": expected " + Expected(*p.Type));
        s.Ordinal = *value;
        break;
    }
    case TPropKind::String:
        s.String = Unquoted(a.Line, a.Path, v);
        break;
    // Fail does not return, so this case never falls through.
    case TPropKind::Object:
        Fail(a.Line, a.Path + " is an object; set its properties one by one, as " + a.Path + ".Name = value");
    case TPropKind::Method:
        if (!IsIdentifier(std::string_view(v))) Fail(a.Line, "bad value " + Shown(v) + " for " + a.Path + ": expected the name of a handler");
        if (methods == nullptr) Fail(a.Line, "cannot bind " + a.Path + " to " + v + ": the owner has no method table");
        // An empty result means no handler of that name fits; Contains then tells a wrong
        // signature from an unknown name.
        s.Handler = p.FindHandler(*methods, v);
        if (!s.Handler.has_value()) {
            Fail(a.Line, methods->Contains(v) ? "the method " + v + " takes other arguments than the event " + a.Path
                                               : "unknown handler " + v + " for " + a.Path);
        }
        break;
    }
    return s;
}

std::string ClassNameOf(const TComponent& c)
{
    return Rtl::ToUtf8(c.ClassName());
}

// existing: the component the block goes to, or null when loading will make it.
Plan ResolveBlock(const Block& b, const TClassInfo& info, const TComponent* existing, const TMethodTable* methods)
{
    // A child named like a component that exists is checked against that component's class; any
    // other child needs a class that FindClass knows and can create. A child whose parent does not
    // exist yet gets no method table, so handler lines in it fail.
    Plan plan{&b, &info, {}, {}};
    for (const Assignment& a : b.Assignments) plan.Settings.push_back(Resolve(a, info, methods));
    for (const Block& child : b.Children) {
        const TComponent* found = existing ? existing->FindComponent(Rtl::FromUtf8(child.Name)) : nullptr;
        const TClassInfo* childInfo = found ? &found->PublishedInfo() : FindClass(child.ClassName);
        if (found && ClassNameOf(*found) != child.ClassName) {
            Fail(child.Line, child.Name + " is a " + ClassNameOf(*found) + ", not a " + child.ClassName);
        }
        if (childInfo == nullptr || (!found && childInfo->Create == nullptr)) Fail(child.Line, "unknown component class " + child.ClassName);
        plan.Children.push_back(ResolveBlock(child, *childInfo, found, existing ? existing->MethodTable() : nullptr));
    }
    return plan;
}

// ---------------------------------------------------------------------------------------------
// Step 3: values into the components.

void SetName(TComponent& c, const Block& b)
{
    // A block with no name leaves the component's name as it is; a refused name becomes a fault on
    // the block's line.
    if (b.Name.empty()) return;
    try {
        c.SetName(Rtl::FromUtf8(b.Name));
    } catch (const std::exception& e) {
        Fail(b.Line, e.what());
    }
}

// Nested objects are fetched only now, through GetObject, so one that is null fails here; a fault
// found in this step comes after the earlier settings were already written, and they stay.
void Apply(const Plan& plan, TComponent& target)
{
    for (const Setting& s : plan.Settings) {
        TPersistent* object = &target;
        for (const TPropInfo* p : s.Objects) {
            object = p->GetObject(*object);
            if (object == nullptr) Fail(s.Line, std::string(p->Name) + " is not set");
        }
        const TPropInfo& p = *s.Property;
        try {
            switch (p.Kind) {
            case TPropKind::Ordinal: p.SetOrd(*object, s.Ordinal); break;
            case TPropKind::String: p.SetStr(*object, s.String); break;
            case TPropKind::Method: p.SetHandler(*object, s.Handler); break;
            case TPropKind::Object: break;  // refused when resolved
            }
        } catch (const std::exception& e) {
            Fail(s.Line, std::string("cannot set ") + p.Name + ": " + e.what());
        }
    }
    for (const Plan& child : plan.Children) {
        // A child that does not exist is created with target as owner and then named; one that
        // does is checked for its class again.
        TComponent* c = target.FindComponent(Rtl::FromUtf8(child.Source->Name));
        if (c == nullptr) {
            c = child.Class->Create(&target);
            SetName(*c, *child.Source);
        } else if (ClassNameOf(*c) != child.Source->ClassName) {
            Fail(child.Source->Line, child.Source->Name + " is a " + ClassNameOf(*c) + ", not a " + child.Source->ClassName);
        }
        Apply(child, *c);
    }
}

}  // namespace

// Parsing and resolving come first and may fail without touching root; only then are the name and
// the values written. Handlers are looked up in the owner's method table, or in root's own when it
// has no owner.
void ReadComponentText(std::string_view text, TComponent& root)
{
    const Block block = Parse(text);
    if (ClassNameOf(root) != block.ClassName) Fail(block.Line, "the block is for a " + block.ClassName + ", not a " + ClassNameOf(root));
    const TMethodTable* methods = root.Owner() ? root.Owner()->MethodTable() : root.MethodTable();
    const Plan plan = ResolveBlock(block, root.PublishedInfo(), &root, methods);
    SetName(root, block);
    Apply(plan, root);
}

// The class is read from the text's root block to create the component, and the text is then
// parsed again by ReadComponentText. unique_ptr deletes the component if reading fails and hands
// it to the caller only on success.
TComponent* CreateComponentFromText(std::string_view text, TComponent* owner)
{
    const Block block = Parse(text);
    const TClassInfo* info = FindClass(block.ClassName);
    if (info == nullptr || info->Create == nullptr) Fail(block.Line, "unknown component class " + block.ClassName);
    std::unique_ptr<TComponent> c(info->Create(owner));
    ReadComponentText(text, *c);
    return c.release();
}

}  // namespace Vcl
