#pragma once

// NanoVG with the declarations of its OpenGL 2 back end, for code that draws with it. JUCE's
// OpenGL declarations come first because the back end's header uses their types.
#include <juce_opengl/juce_opengl.h>

#include "nanovg.h"

#ifndef NANOVG_GL2
#define NANOVG_GL2 1
#endif
#include "nanovg_gl.h"
