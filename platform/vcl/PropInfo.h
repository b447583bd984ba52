#pragma once
// Published-property tables. A class describes its published properties once, in the order in
// which they are saved: name, type, default, and how to read and write them. The saved-settings
// text (FormText.h) is written and read from these tables alone.
//
//   const Vcl::TClassInfo& TMyDevice::StaticClassInfo()
//   {
//       static const Vcl::TClassInfo info{"TMyDevice", &TComponent::StaticClassInfo(), {
//           Vcl::OrdinalProperty<&TMyDevice::fGetPort, &TMyDevice::fSetPort>("PortNo", Vcl::IntegerType<int>(), 0),
//           Vcl::StringProperty<&TMyDevice::fGetPortName, &TMyDevice::fSetPortName>("PortName"),
//           Vcl::ObjectProperty<&TMyDevice::fGetFrameSettings, TMyFrameSettings>("FrameSettings"),
//           Vcl::EventProperty<&TMyDevice::OnPackage>("OnPackage"),
//       }, Vcl::ComponentFactory<TMyDevice>};
//       return info;
//   }
//
// Readers may be const member functions or data members; writers may be member functions
// taking one argument or data members. Events are TClosure or TSharedClosure fields.
#include <any>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/Closure.h"
#include "platform/rtl/Export.h"
#include "platform/rtl/SharedClosure.h"
#include "platform/vcl/TComponent.h"

namespace Vcl {

using Rtl::TClosure;
using Rtl::TSharedClosure;
using Rtl::UnicodeString;

// An ordinal type as the saved text spells it: a range of whole numbers, or names (an
// enumeration, bool). Values are carried as long long.
struct ORVANE_EXPORT TOrdinalType {
    static TOrdinalType Enumeration(const char* name, std::initializer_list<const char*> names);
    static TOrdinalType Integer(const char* name, long long min, long long max);

    // The value's name, or its decimal digits.
    std::string ToText(long long value) const;
    // The value the text stands for; nothing when the text is no name of the type, is not a
    // decimal number, or lies outside the range.
    std::optional<long long> FromText(std::string_view text) const;
    bool IsEnumeration() const { return !Names.empty(); }

    const char* Name;
    long long Min;
    long long Max;
    std::vector<const char*> Names;  // Names[value - Min]; empty for numbers
};

ORVANE_EXPORT const TOrdinalType& BoolType();  // False, True

template <class T>
const TOrdinalType& IntegerType()
{
    static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(long long) && (std::is_signed_v<T> || sizeof(T) < sizeof(long long)));
    static const TOrdinalType type = TOrdinalType::Integer("integer", static_cast<long long>(std::numeric_limits<T>::min()),
                                                           static_cast<long long>(std::numeric_limits<T>::max()));
    return type;
}

// Event handlers by name: the methods of one owner that saved events are bound to when loaded.
class ORVANE_EXPORT TMethodTable {
public:
    template <class Closure>
    TMethodTable& Add(std::string name, Closure method)
    {
        entries_.push_back({std::move(name), std::any(method)});
        return *this;
    }
    // The name under which the method is listed, or null.
    template <class Closure>
    const std::string* NameOf(const Closure& method) const
    {
        for (const auto& e : entries_) {
            const auto* m = std::any_cast<Closure>(&e.Method);
            if (m && *m == method) return &e.Name;
        }
        return nullptr;
    }
    // The method of that name, or nothing when there is none or it takes other arguments.
    template <class Closure>
    std::optional<Closure> Find(std::string_view name) const
    {
        for (const auto& e : entries_) {
            if (e.Name != name) continue;
            if (const auto* m = std::any_cast<Closure>(&e.Method)) return *m;
        }
        return std::nullopt;
    }
    bool Contains(std::string_view name) const;

private:
    struct Entry {
        std::string Name;
        std::any Method;
    };
    std::vector<Entry> entries_;
};

enum class TPropKind { Ordinal, String, Object, Method };

// One published property. Only the members of its kind are set.
struct TPropInfo {
    const char* Name;
    TPropKind Kind;

    // Ordinal: written when it differs from Default.
    const TOrdinalType* Type = nullptr;
    long long Default = 0;
    long long (*GetOrd)(const TPersistent&) = nullptr;
    void (*SetOrd)(TPersistent&, long long) = nullptr;

    // String: written when not empty.
    UnicodeString (*GetStr)(const TPersistent&) = nullptr;
    void (*SetStr)(TPersistent&, const UnicodeString&) = nullptr;

    // Object: a persistent object held by the described one; its own properties are saved and
    // loaded in place, with dotted names (FrameSettings.FrameHead).
    const TClassInfo& (*ObjectClass)() = nullptr;
    TPersistent* (*GetObject)(const TPersistent&) = nullptr;

    // Method (an event): saved by the name its handler has in the owner's method table.
    bool (*IsAssigned)(const TPersistent&) = nullptr;
    const std::string* (*HandlerName)(const TPersistent&, const TMethodTable&) = nullptr;
    // The handler of that name, or an empty value when the table has no method of that name
    // taking the event's arguments.
    std::any (*FindHandler)(const TMethodTable&, std::string_view) = nullptr;
    void (*SetHandler)(TPersistent&, const std::any&) = nullptr;
};

struct TClassInfo {
    const char* ClassName;
    const TClassInfo* Parent;      // null for the root
    std::vector<TPropInfo> Properties;  // this class's own, in saving order
    TComponent* (*Create)(TComponent* owner) = nullptr;  // for component classes made by loading

    // The property of that name, this class's or an ancestor's; null when there is none.
    const TPropInfo* Find(std::string_view name) const;
    // Every property, the ancestors' first.
    std::vector<const TPropInfo*> AllProperties() const;
};

template <class T>
TComponent* ComponentFactory(TComponent* owner)
{
    return new T(owner);
}

// Component classes that loading may create by name.
ORVANE_EXPORT void RegisterClass(const TClassInfo& info);
ORVANE_EXPORT const TClassInfo* FindClass(std::string_view className);

// ---------------------------------------------------------------------------------------------
// Building the table entries.

namespace Detail {

template <class Member>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

// What a writer takes: the argument of a member function, or the type of a data member.
template <class Setter>
struct SetterArgument {
    using type = std::remove_cvref_t<typename MemberOf<Setter>::Type>;
};
template <class C, class A>
struct SetterArgument<void (C::*)(A)> {
    using type = std::remove_cvref_t<A>;
};

// An event field: a plain closure, or one shared with other threads.
template <class Field>
struct EventField {
    using Closure = Field;
    static Closure Get(const Field& field) { return field; }
};
template <class Signature>
struct EventField<TSharedClosure<Signature>> {
    using Closure = TClosure<Signature>;
    static Closure Get(const TSharedClosure<Signature>& field) { return field.Get(); }
};

template <auto Getter>
decltype(auto) Read(const TPersistent& object)
{
    return std::invoke(Getter, static_cast<const typename MemberOf<decltype(Getter)>::Class&>(object));
}

template <auto Setter, class Value>
void Write(TPersistent& object, Value&& value)
{
    using Argument = typename SetterArgument<decltype(Setter)>::type;
    auto& target = static_cast<typename MemberOf<decltype(Setter)>::Class&>(object);
    if constexpr (std::is_member_function_pointer_v<decltype(Setter)>) (target.*Setter)(static_cast<Argument>(value));
    else target.*Setter = static_cast<Argument>(value);
}

}  // namespace Detail

template <auto Getter, auto Setter>
TPropInfo OrdinalProperty(const char* name, const TOrdinalType& type, long long defaultValue)
{
    TPropInfo p{name, TPropKind::Ordinal};
    p.Type = &type;
    p.Default = defaultValue;
    p.GetOrd = [](const TPersistent& o) { return static_cast<long long>(Detail::Read<Getter>(o)); };
    p.SetOrd = [](TPersistent& o, long long v) { Detail::Write<Setter>(o, v); };
    return p;
}

template <auto Getter, auto Setter>
TPropInfo StringProperty(const char* name)
{
    TPropInfo p{name, TPropKind::String};
    p.GetStr = [](const TPersistent& o) { return UnicodeString(Detail::Read<Getter>(o)); };
    p.SetStr = [](TPersistent& o, const UnicodeString& v) { Detail::Write<Setter>(o, v); };
    return p;
}

template <auto Getter, class Nested>
TPropInfo ObjectProperty(const char* name)
{
    TPropInfo p{name, TPropKind::Object};
    p.ObjectClass = &Nested::StaticClassInfo;
    p.GetObject = [](const TPersistent& o) -> TPersistent* { return Detail::Read<Getter>(o); };
    return p;
}

template <auto Field>
TPropInfo EventProperty(const char* name)
{
    using Class = typename Detail::MemberOf<decltype(Field)>::Class;
    using Event = Detail::EventField<typename Detail::MemberOf<decltype(Field)>::Type>;
    using Closure = typename Event::Closure;
    TPropInfo p{name, TPropKind::Method};
    p.IsAssigned = [](const TPersistent& o) { return !Event::Get(static_cast<const Class&>(o).*Field).IsEmpty(); };
    p.HandlerName = [](const TPersistent& o, const TMethodTable& t) { return t.NameOf(Event::Get(static_cast<const Class&>(o).*Field)); };
    p.FindHandler = [](const TMethodTable& t, std::string_view handler) {
        const auto method = t.Find<Closure>(handler);
        return method ? std::any(*method) : std::any();
    };
    p.SetHandler = [](TPersistent& o, const std::any& method) { static_cast<Class&>(o).*Field = std::any_cast<Closure>(method); };
    return p;
}

}  // namespace Vcl
