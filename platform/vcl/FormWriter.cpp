// Writing components as saved-settings text (FormText.h).
#include <cstdio>

#include "platform/vcl/FormText.h"
#include "platform/vcl/PropInfo.h"

namespace Vcl {

EFormTextError::EFormTextError(int line, const std::string& message)
    : Exception(Rtl::FromUtf8(line > 0 ? "line " + std::to_string(line) + ": " + message : message)), Line(line)
{
}

namespace {

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string Quoted(const UnicodeString& s)
{
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        // Requires i + 1 < size, so a high surrogate at the end of the string, or one not followed
        // by a low surrogate, falls to the escape branch below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            out += Rtl::ToUtf8(s.substr(i, 2));
            ++i;
        } else if (c < 0x20 || c == 0x7F || IsSurrogate(c)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += Rtl::ToUtf8(std::u16string_view(&s[i], 1));
        }
    }
    return out + "\"";
}

// Appends each block to Text as WriteComponent recurses; an exception thrown midway discards the
// whole Writer along with its text.
class Writer {
public:
    std::string Text;

    void WriteComponent(const TComponent& c, int depth)
    {
        const std::string indent(2 * static_cast<size_t>(depth), ' ');
        const std::string className = Rtl::ToUtf8(c.ClassName());
        Text += indent + "object " + (c.Name().empty() ? className : Rtl::ToUtf8(c.Name()) + ": " + className) + "\n";
        // An owned component's events are named from its owner's table, while a root's come from
        // its own. Nested persistent objects reuse this table.
        const TMethodTable* methods = c.Owner() ? c.Owner()->MethodTable() : c.MethodTable();
        WriteProperties(c, c.PublishedInfo(), indent + "  ", "", methods, c);
        // Owned components follow the properties, one level deeper, so each of their lines is
        // indented two more spaces.
        for (int i = 0; i < c.ComponentCount(); ++i) WriteComponent(*c.Components(i), depth + 1);
        Text += indent + "end\n";
    }

private:
    void WriteProperties(const TPersistent& object, const TClassInfo& info, const std::string& indent, const std::string& prefix,
                         const TMethodTable* methods, const TComponent& component)
    {
        for (const TPropInfo* p : info.AllProperties()) {
            const std::string name = prefix + p->Name;
            switch (p->Kind) {
            case TPropKind::Ordinal:
                // Only values that differ from Default are written. With default 0, PortNo 1
                // writes "PortNo = 1", and an enumeration writes its name.
                if (const long long v = p->GetOrd(object); v != p->Default) Line(indent, name, p->Type->ToText(v));
                break;
            case TPropKind::String:
                if (const UnicodeString v = p->GetStr(object); !v.empty()) Line(indent, name, Quoted(v));
                break;
            case TPropKind::Object:
                // A null object writes nothing. Its properties go at the same indent under the
                // accumulated prefix, e.g. "FrameSettings.FrameHead".
                if (const TPersistent* nested = p->GetObject(object)) WriteProperties(*nested, p->ObjectClass(), indent, name + ".", methods, component);
                break;
            case TPropKind::Method:
                if (p->IsAssigned(object)) Line(indent, name, HandlerName(*p, object, methods, name, component));
                break;
            }
        }
    }

    static std::string HandlerName(const TPropInfo& p, const TPersistent& object, const TMethodTable* methods, const std::string& name,
                                   const TComponent& component)
    {
        // Both a missing method table and a handler absent from it raise the error.
        const std::string* handler = methods ? p.HandlerName(object, *methods) : nullptr;
        if (handler == nullptr) {
            throw EFormTextError(0, "the handler of " + name + " of " + Rtl::ToUtf8(component.Name()) +
                                        " is not a method in the method table of its owner, so it cannot be saved");
        }
        return *handler;
    }

    void Line(const std::string& indent, const std::string& name, const std::string& value) { Text += indent + name + " = " + value + "\n"; }
};

}  // namespace

std::string WriteComponentText(const TComponent& component)
{
    Writer w;
    w.WriteComponent(component, 0);
    return w.Text;
}

}  // namespace Vcl
