// What the page has no use for: a page leaves no core dump, so there is nothing to switch off.
#include <cstdarg>

extern "C" int prctl(int, ...) { return 0; }
