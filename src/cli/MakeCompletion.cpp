// Writes the tool's bash completion from its template, with the formats filled in from the table
// of formats, so that what the shell offers is what the tool reads and writes.
// Usage: trisep_make_completion TEMPLATE OUTPUT
#include "audiofile/AudioFormats.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: trisep_make_completion TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in (argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    if (!in)
    {
        std::cerr << "trisep_make_completion: cannot read " << argv[1] << "\n";
        return 1;
    }

    juce::StringArray options, extensions;
    for (const auto& name : trisep::AudioFormats::optionNames())
        options.add (name);
    for (const auto& entry : trisep::AudioFormats::all())
        for (const auto& names : {entry.extensions, entry.inputOnlyExtensions})
            for (const auto* extension : names)
            {
                // Both cases, as files come from every kind of system.
                extensions.addIfNotAlreadyThere (juce::String (extension).substring (1));
                extensions.addIfNotAlreadyThere (
                    juce::String (extension).substring (1).toUpperCase());
            }
    const auto completion = juce::String (text.str())
                                .replace ("@FORMAT_OPTIONS@", options.joinIntoString (" "))
                                .replace ("@INPUT_EXTENSIONS@", extensions.joinIntoString ("|"));
    std::ofstream out (argv[2]);
    out << completion;
    if (!out)
    {
        std::cerr << "trisep_make_completion: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
