/*
 * Maps POSIX locale names to locale identifiers through a fixed table. It tries an exact name
 * match first, then the bare language, and otherwise returns 1033, the value the table gives en_US
 * and en.
 */
#include "platform/rtl/ThreadLocale.h"

#include <string>

namespace Rtl {

namespace {

struct LocaleEntry {
    std::string_view name;  // language_TERRITORY, or a bare language
    unsigned long lcid;
};

// Bare languages map to the identifier of their most common territory.
constexpr LocaleEntry kLocales[] = {
    {"zh_CN", 2052}, {"zh_SG", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_MO", 5124}, {"zh", 2052},
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129}, {"en_IE", 6153},
    {"en_ZA", 7177}, {"en_IN", 16393}, {"en", 1033},
    {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"de", 1031},
    {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr", 1036},
    {"es_ES", 3082}, {"es_MX", 2058}, {"es", 3082},
    {"it_IT", 1040}, {"it", 1040}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"pt", 2070},
    {"nl_NL", 1043}, {"nl_BE", 2067}, {"nl", 1043}, {"ja_JP", 1041}, {"ja", 1041},
    {"ko_KR", 1042}, {"ko", 1042}, {"ru_RU", 1049}, {"ru", 1049}, {"uk_UA", 1058}, {"uk", 1058},
    {"pl_PL", 1045}, {"pl", 1045}, {"cs_CZ", 1029}, {"cs", 1029}, {"sv_SE", 1053}, {"sv", 1053},
    {"da_DK", 1030}, {"da", 1030}, {"fi_FI", 1035}, {"fi", 1035}, {"nb_NO", 1044}, {"nb", 1044},
    {"tr_TR", 1055}, {"tr", 1055}, {"hu_HU", 1038}, {"hu", 1038}, {"el_GR", 1032}, {"el", 1032},
    {"he_IL", 1037}, {"he", 1037}, {"ar_SA", 1025}, {"ar", 1025}, {"th_TH", 1054}, {"th", 1054},
    {"vi_VN", 1066}, {"vi", 1066},
};

}  // namespace

unsigned long LocaleIdFromName(std::string_view name)
{
    // Strip ".codeset" and "@modifier".
    name = name.substr(0, name.find_first_of(".@"));
    // This test runs after the stripping, so "C.UTF-8" also gives 0.
    if (name.empty() || name == "C" || name == "POSIX") return 0;
    for (const auto& entry : kLocales) {
        // Exact names win over the language fallback, so "pt_BR" keeps 1046 instead of the "pt"
        // entry's 2070.
        if (entry.name == name) return entry.lcid;
    }
    // A territory missing from the table falls back to its language. "de_LU.UTF-8" becomes
    // "de_LU", finds no entry, and returns the "de" entry, 1031.
    const auto underscore = name.find('_');
    if (underscore != std::string_view::npos) {
        const auto language = name.substr(0, underscore);
        // A Chinese territory without an identifier of its own must not select a Chinese table.
        if (language == "zh") return 1033;
        for (const auto& entry : kLocales) {
            if (entry.name == language) return entry.lcid;
        }
    }
    // This is reached for unknown languages and for names without an underscore that are not in
    // the table, such as "sr".
    return 1033;
}

}  // namespace Rtl
