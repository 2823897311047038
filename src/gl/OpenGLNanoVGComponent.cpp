/*
 * Runs NanoVG's OpenGL 2 back end inside a JUCE component. The constructor attaches a continuously
 * repainting context. On the OpenGL thread, newOpenGLContextCreated loads the entry points, checks
 * the driver's version and functions, and creates the NanoVG context with its font. renderOpenGL
 * then wraps renderNanoVG in one NanoVG frame per repaint, and openGLContextClosing frees the
 * context. The message thread reaches the render thread only through atomics: the size written by
 * resized and the two readiness flags.
 */
#include "gl/OpenGLNanoVGComponent.h"

#include "BinaryData.h"
#include "gl/NanoVGGL.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace trisep
{

using namespace juce::gl;

namespace
{
// Entry points beyond OpenGL 1.1 that the OpenGL 2 back end calls, paired with their presence
// after JUCE has loaded them. The 1.1 calls are always exported by the driver library.
std::map<juce::String, bool> loadedFunctions()
{
    // Each flag reflects the pointers as they stand when this runs, so it is meaningful only after
    // juce::gl::loadFunctions; getRequiredFunctions uses only the keys. The std::map sorts the
    // names, so they come out in juce::String order rather than in the order listed.
    return {
        {"glStencilMask", glStencilMask != nullptr},
        {"glStencilFunc", glStencilFunc != nullptr},
        {"glStencilOp", glStencilOp != nullptr},
        {"glStencilOpSeparate", glStencilOpSeparate != nullptr},
        {"glColorMask", glColorMask != nullptr},
        {"glBlendFuncSeparate", glBlendFuncSeparate != nullptr},
        {"glDrawArrays", glDrawArrays != nullptr},
        {"glActiveTexture", glActiveTexture != nullptr},
        {"glCreateProgram", glCreateProgram != nullptr},
        {"glCreateShader", glCreateShader != nullptr},
        {"glShaderSource", glShaderSource != nullptr},
        {"glCompileShader", glCompileShader != nullptr},
        {"glGetShaderiv", glGetShaderiv != nullptr},
        {"glGetShaderInfoLog", glGetShaderInfoLog != nullptr},
        {"glAttachShader", glAttachShader != nullptr},
        {"glBindAttribLocation", glBindAttribLocation != nullptr},
        {"glLinkProgram", glLinkProgram != nullptr},
        {"glGetProgramiv", glGetProgramiv != nullptr},
        {"glGetProgramInfoLog", glGetProgramInfoLog != nullptr},
        {"glDeleteProgram", glDeleteProgram != nullptr},
        {"glDeleteShader", glDeleteShader != nullptr},
        {"glUseProgram", glUseProgram != nullptr},
        {"glGetUniformLocation", glGetUniformLocation != nullptr},
        {"glUniform1i", glUniform1i != nullptr},
        {"glUniform2fv", glUniform2fv != nullptr},
        {"glUniform4fv", glUniform4fv != nullptr},
        {"glGenBuffers", glGenBuffers != nullptr},
        {"glBindBuffer", glBindBuffer != nullptr},
        {"glBufferData", glBufferData != nullptr},
        {"glDeleteBuffers", glDeleteBuffers != nullptr},
        {"glEnableVertexAttribArray", glEnableVertexAttribArray != nullptr},
        {"glDisableVertexAttribArray", glDisableVertexAttribArray != nullptr},
        {"glVertexAttribPointer", glVertexAttribPointer != nullptr},
    };
}
} // namespace

OpenGLNanoVGComponent::OpenGLNanoVGComponent()
{
    // 8 bits per colour channel, 16 of depth and 8 of stencil; NanoVG's fills and
    // NVG_STENCIL_STROKES draw through the stencil buffer.
    juce::OpenGLPixelFormat format (8, 8, 16, 8);
    // The driver may grant fewer samples than requested; newOpenGLContextCreated reads the number
    // it actually got.
    format.multisamplingLevel = 4;
    context.setPixelFormat (format);
    // The renderer is set before attachTo, so the callbacks have a target as soon as the context
    // starts.
    context.setRenderer (this);
    context.attachTo (*this);
    context.setContinuousRepainting (true);
}

OpenGLNanoVGComponent::~OpenGLNanoVGComponent()
{
    detachContext();
}

void OpenGLNanoVGComponent::detachContext()
{
    // detach() waits for the render thread to stop and to run openGLContextClosing.
    context.detach();
}

const juce::StringArray& OpenGLNanoVGComponent::getRequiredFunctions()
{
    // Built once, on the first call; the initialisation of a function-local static is thread-safe.
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (const auto& entry : loadedFunctions())
            result.add (entry.first);
        return result;
    }();
    return names;
}

// Examples: "4.6.0 NVIDIA" gives 4, "OpenGL ES 3.2" gives 3, "OpenGL ES-CM 1.1" gives 1, and an
// empty string gives 0.
int OpenGLNanoVGComponent::parseMajorVersion (const char* versionString) noexcept
{
    if (versionString == nullptr)
        return 0;

    // Desktop drivers start with "major.minor"; OpenGL ES ones with "OpenGL ES major.minor".
    const char* p = versionString;
    if (std::strncmp (p, "OpenGL ES", 9) == 0)
        p += 9;
    // Skips whatever follows the prefix up to the number, such as the "-CM " of "OpenGL ES-CM
    // 1.1".
    while (*p == ' ' || *p == '-' || (*p >= 'A' && *p <= 'Z'))
        ++p;
    if (*p < '0' || *p > '9')
        return 0;
    // strtol stops at the first non-digit, so "2.1" yields 2.
    return (int)std::strtol (p, nullptr, 10);
}

bool OpenGLNanoVGComponent::canRunNanoVGBackEnd (
    const char* versionString, const std::function<bool (const char*)>& hasFunction)
{
    // A null or unreadable version gives 0 and fails here, before any function is asked about.
    if (parseMajorVersion (versionString) < 2)
        return false;
    for (const auto& name : getRequiredFunctions())
        if (!hasFunction (name.toRawUTF8()))
            return false;
    return true;
}

void OpenGLNanoVGComponent::newOpenGLContextCreated()
{
    // Must come before loadedFunctions, whose flags read the pointers loaded here.
    juce::gl::loadFunctions();

    const auto functions = loadedFunctions();
    // A null result counts as version 0 in parseMajorVersion.
    const auto* version = reinterpret_cast<const char*> (glGetString (GL_VERSION));
    const bool supported = canRunNanoVGBackEnd (version,
                                                [&functions] (const char* name)
                                                {
                                                    // A name missing from the map counts as absent.
                                                    auto it = functions.find (name);
                                                    return it != functions.end() && it->second;
                                                });

    if (supported)
    {
        GLint samples = 0;
        GLint sampleBuffers = 0;
        // These report the framebuffer's real sample count. For example, 2 samples granted out of
        // the 4 requested makes the test below add NVG_ANTIALIAS.
        glGetIntegerv (GL_SAMPLES, &samples);
        glGetIntegerv (GL_SAMPLE_BUFFERS, &sampleBuffers);

        // Without enough multisampling NanoVG's own edge anti-aliasing smooths the curves.
        int createFlags = NVG_STENCIL_STROKES;
        if (samples < 4)
            createFlags |= NVG_ANTIALIAS;
        // Virtual, so a subclass can substitute the creation; the result may be null.
        vg = createNanoVGContext (createFlags);
    }

    // Shader compilation or memory can fail inside nvgCreateGL2: the frame then stays black.
    glSupported.store (supported && vg != nullptr);
    if (vg != nullptr)
    {
        // NanoVG keeps a pointer to the embedded font and must not free it (last argument 0).
        nvgCreateFontMem (
            vg, "Roboto-Bold",
            reinterpret_cast<unsigned char*> (const_cast<char*> (BinaryData::RobotoBold_ttf)),
            BinaryData::RobotoBold_ttfSize, 0);
        // Stored after the font is registered, so a thread that sees true also sees a complete
        // context.
        nanoVGReady.store (true);
    }
}

NVGcontext* OpenGLNanoVGComponent::createNanoVGContext (int createFlags)
{
    return nvgCreateGL2 (createFlags);
}

void OpenGLNanoVGComponent::renderOpenGL()
{
    // The clear comes before the checks below, so an unsupported driver or a zero size still shows
    // black.
    juce::OpenGLHelpers::clear (juce::Colours::black);

    // The back buffer has physical pixels; NanoVG draws in component units scaled by the same
    // factor, so that a scaled display keeps the layout and text is rasterised at full density.
    const int width = drawWidth.load();
    const int height = drawHeight.load();
    // For example, a scale of 2 and a width of 300 give a viewport 600 pixels wide.
    const auto scale = (float)context.getRenderingScale();
    glViewport (0, 0, juce::roundToInt (scale * (float)width),
                juce::roundToInt (scale * (float)height));

    // The size stays 0 until the first resized, and vg is null after a failed creation.
    if (vg == nullptr || !glSupported.load() || width <= 0 || height <= 0)
        return;

    nvgBeginFrame (vg, (float)width, (float)height, scale);
    renderNanoVG();
    nvgEndFrame (vg);
}

void OpenGLNanoVGComponent::openGLContextClosing()
{
    // Cleared first, so hasNanoVGContext turns false before the context is freed.
    nanoVGReady.store (false);
    if (vg != nullptr)
    {
        // Runs with this context current, which deleting its GL objects requires.
        nvgDeleteGL2 (vg);
        vg = nullptr;
    }
}

void OpenGLNanoVGComponent::resized()
{
    // Width and height are separate atomics, so one frame may pair a new width with an old height.
    drawWidth.store (getWidth());
    drawHeight.store (getHeight());
}

void OpenGLNanoVGComponent::renderNanoVG()
{
    nvgBeginPath (vg);
    // A red 200 by 100 rectangle at (50, 50); the text below is centred on (150, 100), the
    // rectangle's centre.
    nvgRect (vg, 50.0f, 50.0f, 200.0f, 100.0f);
    nvgFillColor (vg, nvgRGBAf (1.0f, 0.0f, 0.0f, 1.0f));
    nvgFill (vg);

    nvgFontSize (vg, 24.0f);
    // The face name must match the one registered by nvgCreateFontMem.
    nvgFontFace (vg, "Roboto-Bold");
    nvgFillColor (vg, nvgRGBAf (1.0f, 1.0f, 1.0f, 1.0f));
    nvgTextAlign (vg, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
    nvgText (vg, 150.0f, 100.0f, "NanoVG (GL2)", nullptr);
}

} // namespace trisep
