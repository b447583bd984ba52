#pragma once
// The dialogs' text tables: one row per text, in English, Simplified Chinese and Traditional
// Chinese. Each dialog nests a TMsgStrings made on this base; a fresh one is made wherever
// texts are needed, so the language follows the thread's locale at that moment.
#include <array>
#include <cstddef>

#include "comm/TOrvaneComm32.h"

namespace OrvaneComm32 {

struct TMsgRow {
    const char16_t* English;
    const char16_t* SimplifiedChinese;
    const char16_t* TraditionalChinese;
};

template <std::size_t N>
using TMsgTable = std::array<TMsgRow, N>;

template <std::size_t N>
class TMsgStringsOf {
public:
    // Picks the column by the thread's locale: 2052 Simplified Chinese, 1028 Traditional
    // Chinese, anything else (other Chinese locales included) English.
    explicit TMsgStringsOf(const TMsgTable<N>& table) : Table(&table)
    {
        Column = Language.IsSimplifiedChinese()    ? &TMsgRow::SimplifiedChinese
                 : Language.IsTraditionalChinese() ? &TMsgRow::TraditionalChinese
                                                   : &TMsgRow::English;
    }

    // Index must lie in 0..N-1.
    UnicodeString fGetMsg(int Index) const { return (*Table)[static_cast<std::size_t>(Index)].*Column; }

private:
    const TMsgTable<N>* Table;
    const char16_t* TMsgRow::* Column = &TMsgRow::English;
    TComm32Language Language;
};

}  // namespace OrvaneComm32
