#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace trisep
{
/** `-` on the command line: standard input as an input, standard output as an output.

    Inside the tool they travel as the files /dev/stdin and /dev/stdout, so that they pass
    through the same code as any path; these functions tell them apart and name them in
    messages. What they are connected to is asked of the operating system
    (StandardStreamsPosix.cpp, StandardStreamsWindows.cpp; the build picks one). Thread-safe.
*/
struct StandardStreams
{
    /** The argument that names standard input or output. */
    static constexpr const char* dash = "-";

    /** True for the argument "-". */
    static bool isDash (const std::string& argument) noexcept { return argument == dash; }

    /** The file an input argument names: standard input for "-", else `argument` relative to
        `folder`. */
    static juce::File resolveInput (const std::string& argument, const juce::File& folder);

    /** The file an output argument names: standard output for "-", else `argument` relative
        to `folder`. */
    static juce::File resolveOutput (const std::string& argument, const juce::File& folder);

    /** True when `file` stands for standard input (also when given as /dev/stdin). */
    static bool isStandardInput (const juce::File& file);

    /** True when `file` stands for standard output. */
    static bool isStandardOutput (const juce::File& file);

    /** How messages name a file: "stdin", "stdout", or its full path. */
    static juce::String describe (const juce::File& file);

    /** The name stems and pictures of standard input are given ("stdin"). */
    static juce::String baseName (const juce::File& file);

    /** What standard input is connected to. */
    enum class Connection
    {
        closed,
        terminal,
        /** A file that can be opened again by `reopenStandardInput`, from its start. */
        reopenableFile,
        /** A pipe, or anything read front to back. */
        stream
    };
    static Connection standardInputConnection();

    /** A path that opens the file on standard input again (Linux: /proc/self/fd/0); only for
        Connection::reopenableFile. */
    static juce::File reopenStandardInput();

    /** Makes standard input and output carry bytes unchanged (Windows translates line ends in
        its default text mode; nothing to do elsewhere). Call once from main. */
    static void useBinaryMode();
};
} // namespace trisep
