// The one compilation unit of NanoVG and its OpenGL 2 back end. nanovg.c is compiled as C++ here
// (it does not compile as C), and the back end sees JUCE's OpenGL entry points, which JUCE loads
// when a context is created.
#include <juce_opengl/juce_opengl.h>

using namespace juce::gl;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wfloat-equal"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wswitch-enum"
#pragma GCC diagnostic ignored "-Wredundant-decls"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif

#include "nanovg.c"

#define NANOVG_GL2_IMPLEMENTATION 1
#include "nanovg_gl.h"

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
