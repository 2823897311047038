#pragma once

#include "audiofile/OutputFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trisep
{
/** One audio file format the tool knows: how it is named, whether the tool writes it, and
    what an output taken from it keeps. */
struct AudioFormatEntry
{
    const char* name;                    // as descriptions and messages name it: "WAV"
    std::optional<FileFormat> written;   // the container, when the tool writes it
    const char* optionName;              // its --format value, when written: "wav"
    const char* writtenExtension;        // what written files are named with, when written
    std::vector<const char*> extensions; // names that select it in -o and --name, when written
    std::vector<const char*> inputOnlyExtensions; // more names an input of it may have
    const char* readerName;                       // what JUCE's reader's format name starts with
    bool lossy;           // its decoded samples are floats beyond its own depth
    bool holdsFloat;      // it can store 32-bit float samples
    const char* tagsKept; // what a stem in the same format carries over
    // JUCE's writer of it, when written.
    std::unique_ptr<juce::AudioFormat> (*makeWriter)();
};

/** The one table of formats: the help texts, the shell completion, the stem names and the
    choice of each output's format all read it. Every function may run on any thread. */
namespace AudioFormats
{
/** Every format, the written ones first in the order help texts list them. */
const std::vector<AudioFormatEntry>& all();

/** The entry of a written container. */
const AudioFormatEntry& of (FileFormat format);

/** The written format whose reader JUCE names `readerName` ("WAV file", ...), if any. */
std::optional<FileFormat> fromReaderName (const juce::String& readerName);

/** The written format an extension (".wav", any case) selects, if any. */
std::optional<FileFormat> fromExtension (const juce::String& extension);

/** True when an input with this extension (with its dot, any case) is read. */
bool isInputExtension (const juce::String& extension);

/** The written formats' --format values: "wav", "flac", "aiff". */
std::vector<std::string> optionNames();

/** Items joined as a sentence lists them: "a, b or c". */
juce::String listed (const juce::StringArray& items, const juce::String& lastJoint = " or ");

/** The written formats' extensions as a sentence lists them: ".wav, .flac, .aif or .aiff". */
juce::String writtenExtensionsListed();
} // namespace AudioFormats
} // namespace trisep
