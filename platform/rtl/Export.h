#pragma once
// Marks what one of our shared libraries offers to the programs and libraries that use it.
// Everything is compiled with hidden visibility, so a class or function without the mark stays
// inside its library.
#define ORVANE_EXPORT __attribute__((visibility("default")))
