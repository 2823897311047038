#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>

struct NVGcontext;

namespace trisep
{

// A component with its own OpenGL context that repaints continuously and draws with NanoVG
// (OpenGL 2 back end) through renderNanoVG. Built and destroyed on the message thread; the
// OpenGL callbacks run on the context's thread. A subclass must call detachContext() first in
// its destructor, so that the render thread never calls into a half-destroyed object.
class OpenGLNanoVGComponent : public juce::Component, public juce::OpenGLRenderer
{
public:
    // Creates and attaches the context (RGBA8, depth 16, stencil 8, 4 samples requested).
    OpenGLNanoVGComponent();
    // Detaches the context if a subclass has not done so already.
    ~OpenGLNanoVGComponent() override;

    // OpenGL thread: checks the driver and creates the NanoVG context with the embedded font.
    void newOpenGLContextCreated() override;

    // OpenGL thread: clears to black and, when supported, draws one NanoVG frame.
    void renderOpenGL() override;

    // OpenGL thread: releases the NanoVG context.
    void openGLContextClosing() override;

    // Message thread: records the size that the render thread draws at.
    void resized() override;

    // OpenGL thread, between nvgBeginFrame and nvgEndFrame: draws the frame's content. The base
    // draws a test picture.
    virtual void renderNanoVG();

    // False once the driver was found unable to run the NanoVG back end; any thread.
    bool isGLSupported() const noexcept { return glSupported.load(); }

    // True once a NanoVG context exists; any thread.
    bool hasNanoVGContext() const noexcept { return nanoVGReady.load(); }

    // Major OpenGL version of a GL_VERSION string ("2.1 Mesa ...", "4.6.0 NVIDIA ..."); 0 when
    // none can be read. Pure.
    static int parseMajorVersion (const char* versionString) noexcept;

    // True when the version string names OpenGL 2 or later and every entry point that the
    // OpenGL 2 back end calls is present, as told by hasFunction. Pure.
    static bool canRunNanoVGBackEnd (const char* versionString,
                                     const std::function<bool (const char*)>& hasFunction);

    // Names of the OpenGL entry points beyond 1.1 that the OpenGL 2 back end calls.
    static const juce::StringArray& getRequiredFunctions();

protected:
    // Stops rendering and waits until openGLContextClosing has run. Message thread.
    void detachContext();

    // OpenGL thread: creates the NanoVG context (nvgCreateGL2); null when that fails.
    virtual NVGcontext* createNanoVGContext (int createFlags);

    // The NanoVG context; null until the OpenGL context exists or when unsupported. OpenGL
    // thread only.
    NVGcontext* vg = nullptr;
    // The OpenGL context of this component.
    juce::OpenGLContext context;
    // Result of the capability test.
    std::atomic<bool> glSupported{true};

private:
    std::atomic<bool> nanoVGReady{false};
    std::atomic<int> drawWidth{0};
    std::atomic<int> drawHeight{0};
};

} // namespace trisep
