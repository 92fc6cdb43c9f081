// The text conversion harness with the environment's locale set to C, the locale of a
// service started without LANG: the C library's converters treat some text differently
// there (they drop the tag characters it has no bytes for).
#define FUZZ_TEXT_LOCALE "C"
#include "fuzz_text_convert.cpp"
