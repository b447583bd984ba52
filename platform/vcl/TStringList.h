#pragma once
// The class library's string list, reduced to what the library uses: an ordered list of
// UnicodeString with a custom sort.
#include <vector>

#include "platform/rtl/Export.h"
#include "platform/rtl/UnicodeString.h"

namespace Vcl {

using Rtl::UnicodeString;

class ORVANE_EXPORT TStringList {
public:
    // Compares the strings at two indexes of the list: negative, 0 or positive.
    using TStringListSortCompare = int (*)(TStringList* list, int index1, int index2);

    int Count() const { return static_cast<int>(items_.size()); }
    const UnicodeString& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
    const UnicodeString& Strings(int index) const { return (*this)[index]; }
    int Add(const UnicodeString& s)
    {
        items_.push_back(s);
        return Count() - 1;
    }
    void Clear() { items_.clear(); }
    // Sorts the whole list with compare; equal strings keep their relative order.
    void CustomSort(TStringListSortCompare compare);

private:
    std::vector<UnicodeString> items_;
};

}  // namespace Vcl
