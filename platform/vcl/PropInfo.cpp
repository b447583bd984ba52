/*
 * Converts ordinal values to and from text, looks up handler names and properties, and keeps a
 * process-wide list of class tables that loading creates components from. A property lookup walks
 * a class table and then its Parent chain. RegisterClass and FindClass share one registry, guarded
 * by a single mutex so that either may be called from any thread.
 */
#include "platform/vcl/PropInfo.h"

#include <charconv>
#include <mutex>

namespace Vcl {

TOrdinalType TOrdinalType::Enumeration(const char* name, std::initializer_list<const char*> names)
{
    return TOrdinalType{name, 0, static_cast<long long>(names.size()) - 1, std::vector<const char*>(names)};
}

TOrdinalType TOrdinalType::Integer(const char* name, long long min, long long max)
{
    return TOrdinalType{name, min, max, {}};
}

std::string TOrdinalType::ToText(long long value) const
{
    // A value outside an enumeration's range falls back to its digits: 5 for BoolType gives "5".
    if (IsEnumeration() && value >= Min && value <= Max) return Names[static_cast<size_t>(value - Min)];
    return std::to_string(value);
}

std::optional<long long> TOrdinalType::FromText(std::string_view text) const
{
    if (IsEnumeration()) {
        for (size_t i = 0; i < Names.size(); ++i) {
            // The match is exact and case-sensitive, so "true" is not a BoolType value.
            if (text == Names[i]) return Min + static_cast<long long>(i);
        }
        return std::nullopt;
    }
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    // from_chars accepts a leading '-' but no '+' or spaces. last != end rejects trailing text
    // such as "12x". The range check rejects, for example, 256 for IntegerType<unsigned char>.
    if (text.empty() || error != std::errc() || last != end || value < Min || value > Max) return std::nullopt;
    return value;
}

const TOrdinalType& BoolType()
{
    // A function-local static, built once at the first call.
    static const TOrdinalType type = TOrdinalType::Enumeration("Boolean", {"False", "True"});
    return type;
}

bool TMethodTable::Contains(std::string_view name) const
{
    for (const auto& e : entries_) {
        if (e.Name == name) return true;
    }
    return false;
}

const TPropInfo* TClassInfo::Find(std::string_view name) const
{
    // Each class's own properties are searched before its parent's, so a derived class's property
    // hides an ancestor's of the same name.
    for (const TClassInfo* c = this; c != nullptr; c = c->Parent) {
        for (const TPropInfo& p : c->Properties) {
            if (name == p.Name) return &p;
        }
    }
    return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::AllProperties() const
{
    // The recursion puts the root's properties first, which is the order the writer saves them in.
    std::vector<const TPropInfo*> all = Parent ? Parent->AllProperties() : std::vector<const TPropInfo*>{};
    for (const TPropInfo& p : Properties) all.push_back(&p);
    return all;
}

namespace {

struct Registry {
    std::mutex lock;
    std::vector<const TClassInfo*> classes;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterClass(const TClassInfo& info)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // A second registration under the same ClassName replaces the stored pointer in place. The
    // registry keeps pointers, so each table must outlive its use.
    for (const TClassInfo*& c : r.classes) {
        if (std::string_view(c->ClassName) == info.ClassName) {
            c = &info;
            return;
        }
    }
    r.classes.push_back(&info);
}

const TClassInfo* FindClass(std::string_view className)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // A linear search under the lock; null when the name was never registered.
    for (const TClassInfo* c : r.classes) {
        if (className == c->ClassName) return c;
    }
    return nullptr;
}

}  // namespace Vcl
