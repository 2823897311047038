// JUCE's JPEG loader includes jpeglib.h inside a namespace of its own and then names that
// namespace's `boolean`. On Windows, jconfig.h leaves `boolean` to rpcndr.h's global unsigned char
// when the Windows headers came first, as they do in JUCE, so the namespace has none: it gets the
// same type here (the one the library was built with; repeating a typedef is allowed).
#include_next <jpeglib.h>
typedef unsigned char boolean;
