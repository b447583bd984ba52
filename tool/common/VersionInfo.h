#pragma once
// Kestrion's version information and product settings.

namespace Kestrion {

inline constexpr char kFileVersion[] = "1.1.0.0";
inline constexpr char kProductVersion[] = "1.1.0.0";
inline constexpr char kProductName[] = "Kestrion";
inline constexpr char kFileDescription[] = "Kestrion";

// The page that the window's algorithm heading opens: how the CRC-16 is computed, with code.
inline constexpr char16_t kAlgorithmPageUrl[] = u"https://en.wikipedia.org/wiki/Computation_of_cyclic_redundancy_checks";

}  // namespace Kestrion
