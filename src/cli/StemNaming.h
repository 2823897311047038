#pragma once

#include "audiofile/OutputFormat.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace trisep
{
/** The names of split's outputs: a template, relative to the output folder, with the
    placeholders {name} (the input's file name without its extension), {stem} (sines,
    transients or noise) and {ext} (the output format's extension without its dot). Slashes make
    sub-folders. A template may not leave the output folder: no absolute path, no "..". Its file
    name ends in {ext} or in an extension of a format the tool writes, which then chooses that
    format.
*/
namespace StemNaming
{
/** Today's layout: NAME.sines.wav and so on, side by side. */
inline constexpr const char* defaultTemplate = "{name}.{stem}.{ext}";

/** Checks a template; returns an empty string when it is usable, else the reason. */
std::string check (const std::string& nameTemplate);

/** True when the template contains `placeholder` (e.g. "{stem}"). */
bool uses (const std::string& nameTemplate, const char* placeholder);

/** The format a template's literal extension names (".flac" gives FLAC); nothing when the
    template ends in {ext}. */
std::optional<FileFormat> literalFormat (const std::string& nameTemplate);

/** The path, relative to the output folder, of `stem` of the input `inputName` (without its
    extension) written with `extension` (".flac"); nothing when the result would leave the
    output folder (an input named ".." for instance). The template must have passed check. */
std::optional<juce::String> expand (const std::string& nameTemplate, const juce::String& inputName,
                                    const juce::String& stem, const juce::String& extension);
} // namespace StemNaming
} // namespace trisep
