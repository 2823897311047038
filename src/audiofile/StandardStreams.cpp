/*
 * Turns "-" into the files /dev/stdin and /dev/stdout, and later recognises those files by
 * comparing with the same objects, to name them in messages and output stems.
 */
#include "audiofile/StandardStreams.h"

namespace trisep
{
namespace
{
// A function-local static is built once, on first call, and C++ makes that initialisation
// thread-safe.
const juce::File& standardInput()
{
    static const juce::File file ("/dev/stdin");
    return file;
}

const juce::File& standardOutput()
{
    static const juce::File file ("/dev/stdout");
    return file;
}
} // namespace

juce::File StandardStreams::resolveInput (const std::string& argument, const juce::File& folder)
{
    return isDash (argument) ? standardInput() : folder.getChildFile (argument);
}

juce::File StandardStreams::resolveOutput (const std::string& argument, const juce::File& folder)
{
    return isDash (argument) ? standardOutput() : folder.getChildFile (argument);
}

bool StandardStreams::isStandardInput (const juce::File& file)
{
    return file == standardInput();
}

bool StandardStreams::isStandardOutput (const juce::File& file)
{
    return file == standardOutput();
}

juce::String StandardStreams::describe (const juce::File& file)
{
    if (isStandardInput (file))
        return "stdin";
    if (isStandardOutput (file))
        return "stdout";
    return file.getFullPathName();
}

juce::String StandardStreams::baseName (const juce::File& file)
{
    // Only standard input needs the special case: /dev/stdout already has "stdout" as its name
    // without extension.
    return isStandardInput (file) ? juce::String ("stdin") : file.getFileNameWithoutExtension();
}
} // namespace trisep
