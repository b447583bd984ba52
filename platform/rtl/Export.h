#pragma once
// Marks what one of our shared libraries offers to the programs and libraries that use it.
// Everything is compiled with hidden visibility, so a class or function without the mark stays
// inside its library. On Windows the mark exports from the DLL that is being built
// (ORVANE_BUILDING_DLL, defined for its own sources) and imports everywhere else; only
// libOrvaneComm32 is built there.
#ifdef _WIN32
#ifdef ORVANE_BUILDING_DLL
#define ORVANE_EXPORT __declspec(dllexport)
#else
#define ORVANE_EXPORT __declspec(dllimport)
#endif
#else
#define ORVANE_EXPORT __attribute__((visibility("default")))
#endif
