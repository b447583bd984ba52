#include "platform/vcl/TStringList.h"

#include <algorithm>
#include <numeric>

namespace Vcl {

using Rtl::UnicodeString;

void TStringList::CustomSort(TStringListSortCompare compare)
{
    // The comparison speaks of indexes into this list, so sort a permutation and compare the
    // strings where they stand, then rearrange once.
    std::vector<int> order(items_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
    std::vector<UnicodeString> sorted;
    sorted.reserve(items_.size());
    for (int i : order) sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
    items_ = std::move(sorted);
}

}  // namespace Vcl
