#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Last: Xlib defines macros (None, Status, ...) that clash with the headers above.
#include <X11/Xlib.h>

namespace
{
// X errors that a server without window manager reports (unknown atoms) are ignored, as plug-in
// hosts do; Xlib's default handler would end the process.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// Each test process gets its own virtual X server, where Mesa's software renderer supplies
// OpenGL; then it does what a plug-in host does before it opens editors: Xlib made thread-safe
// (the OpenGL thread talks to the server too) and an X error handler installed.
class JuceDisplayEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        startServer();
        XInitThreads();
        XSetErrorHandler (ignoreXError);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();
        if (server.isRunning())
            server.kill();
    }

private:
    void startServer()
    {
        // -displayfd: the server picks a free display itself and prints its number.
        if (!server.start (
                {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                juce::ChildProcess::wantStdOut))
        {
            FAIL() << "cannot start Xvfb";
        }
        char buffer[32] = {};
        int used = 0;
        while (used < (int)sizeof (buffer) - 1)
        {
            const int n = server.readProcessOutput (buffer + used, 1);
            if (n <= 0 || buffer[used] == '\n')
                break;
            ++used;
        }
        buffer[used] = 0;
        ASSERT_GT (used, 0) << "Xvfb did not report a display";
        ::setenv ("DISPLAY", (juce::String (":") + juce::String (buffer)).toRawUTF8(), 1);
    }

    juce::ChildProcess server;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

} // namespace

// Sanitizer builds: leak checking is off in the editor tests. JUCE 7.0.5's OpenGL attachment
// on Linux never frees the XVisualInfo it gets from Xlib, and the Visual it points to comes from
// a GL driver library unloaded at exit, which no suppression can name. Memory errors are still
// caught (use after free, overflows, undefined behaviour).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

// ThreadSanitizer builds: Mesa's software renderer synchronises its own worker threads in code
// that is not instrumented, which TSan reports as races inside the driver.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n";
}

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceDisplayEnvironment());
} // namespace
