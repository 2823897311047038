#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace trisep
{
/** The header JUCE 7's WAV writer writes, said as readers expect it. */
namespace WavHeader
{
/** Wraps the stream that JUCE's WAV writer writes into, so that each header it writes (at the
    start, on a flush and when it finishes) goes out tidied (see tidy). The header keeps its
    size, so every position the writer uses, and the RIFF size it computes, stays right. */
std::unique_ptr<juce::OutputStream> tidied (std::unique_ptr<juce::OutputStream> stream,
                                            bool keepSampler);

/** A WAV header as JUCE's writer lays it out (RIFF or RF64, WAVE, chunks, up to and including
    the data chunk's header), rewritten to the same size: without the sampler chunk (`smpl`)
    that the writer adds whenever it is given any metadata, unless `keepSampler`; a float
    format chunk in its 18-byte form (cbSize 0), where the writer leaves out the size field
    that every format but integer PCM has; WAVE_FORMAT_EXTENSIBLE (no speakers named) for more
    than two channels, where the writer, given no speakers, writes the plain form; genre and
    track under the INFO ids that taggers read (IGNR, ITRK), where the writer knows only its
    own (GENR, TRCK). The writer's padding chunk (JUNK, which it keeps so that a file growing
    past 4 GiB can take an RF64 header in place) takes up the difference, or one is added where
    bytes are freed. Nothing when `header` is not such a header or its sizes cannot be kept. */
std::optional<std::vector<char>> tidy (const std::vector<char>& header, bool keepSampler);
} // namespace WavHeader
} // namespace trisep
