// _trisep: the extension under the Python package `trisep`. It runs the command-line tool's own
// code: its engines (SeparatorEngine for split, PluginRenderer for render) fed as its streaming
// job feeds them, its option parser, and its split command. The package's Python layer checks
// arrays and turns results into Python values and exceptions.

#include "TrisepVersion.h"
#include "audiofile/AudioFileLoader.h"
#include "cli/CommandLine.h"
#include "cli/CommandRun.h"
#include "cli/PluginRenderer.h"
#include "cli/SeparatorEngine.h"
#include "cli/SplitCommand.h"
#include "cli/StreamingJob.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace trisep
{
namespace
{
using FloatArray = py::array_t<float, py::array::c_style>;

/** An option parse or a command's error: what the tool printed, for the Python layer to raise. */
struct CommandError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** The parser keeps the command being parsed in a static for its help hints. */
std::mutex& parseLock()
{
    static std::mutex lock;
    return lock;
}

/** Parses `args` (after "trisep") with the tool's parser; throws what it printed on a usage
    error. Returns the warnings it printed. */
std::string parse (const std::vector<std::string>& args, CommandLineOptions& options)
{
    std::vector<const char*> argv{"trisep"};
    for (const auto& a : args)
        argv.push_back (a.c_str());
    CommandRun::Capture capture;
    std::lock_guard<std::mutex> lock (parseLock());
    const int exitCode = CommandLine::parse ((int)argv.size(), argv.data(), options);
    if (exitCode >= 0)
        throw CommandError (capture.getMessages().toStdString());
    return capture.getMessages().toStdString();
}

/** Runs `engine` over `input` (channels × samples) as the streaming job does, a chunk at a time
    with non-finite samples processed as 0, and writes its outputs, each aligned with the input,
    to outputs[k] (channels × samples each). Returns the non-finite samples found. */
juce::int64 runEngine (StreamEngine& engine, const float* input, int numChannels,
                       juce::int64 numSamples, const std::vector<float*>& outputs)
{
    juce::AudioBuffer<float> chunk (numChannels, StreamingJob::chunkSamples);
    juce::int64 nonFinite = 0, written = 0;
    const auto keep = [&] (int count)
    {
        const auto n = (int)std::min<juce::int64> (count, numSamples - written);
        for (size_t k = 0; k < outputs.size(); ++k)
            for (int ch = 0; ch < numChannels; ++ch)
                std::memcpy (outputs[k] + ch * numSamples + written,
                             engine.getOutput ((int)k).getReadPointer (ch),
                             (size_t)n * sizeof (float));
        written += n;
    };
    for (juce::int64 done = 0; done < numSamples;)
    {
        const auto n = (int)std::min<juce::int64> (StreamingJob::chunkSamples, numSamples - done);
        for (int ch = 0; ch < numChannels; ++ch)
            std::memcpy (chunk.getWritePointer (ch), input + ch * numSamples + done,
                         (size_t)n * sizeof (float));
        nonFinite += AudioFileLoader::replaceNonFinite (chunk, n);
        keep (engine.process (chunk, n));
        done += n;
    }
    for (int n; (n = engine.drain()) > 0;)
        keep (n);
    if (written != numSamples)
        throw std::logic_error ("the engine gave " + std::to_string (written) + " samples for " +
                                std::to_string (numSamples));
    return nonFinite;
}

SeparatorQuality qualityFrom (const std::string& name)
{
    if (name == "realtime")
        return SeparatorQuality::realtime;
    if (name == "high")
        return SeparatorQuality::high;
    if (name == "best")
        return SeparatorQuality::best;
    throw py::value_error ("quality must be 'realtime', 'high' or 'best', not '" + name + "'");
}

/** The stems of x (channels × samples, float32) as one array (3 × channels × samples), and the
    non-finite samples found. */
std::tuple<FloatArray, juce::int64> split (const FloatArray& x, double sampleRate,
                                           const std::string& quality, int jobs)
{
    const auto numChannels = (int)x.shape (0);
    const auto numSamples = (juce::int64)x.shape (1);
    const auto separatorQuality = qualityFrom (quality);
    FloatArray stems ({(py::ssize_t)StemSeparator::numStems, x.shape (0), x.shape (1)});
    std::vector<float*> outputs;
    for (int k = 0; k < StemSeparator::numStems; ++k)
        outputs.push_back (stems.mutable_data (k));
    const float* input = x.data();
    juce::int64 nonFinite = 0;
    {
        py::gil_scoped_release released;
        SeparatorEngine engine (separatorQuality, numChannels, sampleRate,
                                StreamingJob::chunkSamples, std::max (1, jobs));
        nonFinite = runEngine (engine, input, numChannels, numSamples, outputs);
    }
    return {stems, nonFinite};
}

/** x through the plug-in's processor with the settings of `args` (render's options), and the
    non-finite samples found and the parser's warnings. */
std::tuple<FloatArray, juce::int64, std::string> render (const FloatArray& x, double sampleRate,
                                                         const std::vector<std::string>& args)
{
    CommandLineOptions options;
    auto warnings = parse (args, options);
    const auto numChannels = (int)x.shape (0);
    const auto numSamples = (juce::int64)x.shape (1);
    FloatArray y ({x.shape (0), x.shape (1)});
    float* output = y.mutable_data();
    const float* input = x.data();
    juce::int64 nonFinite = 0;
    juce::String error;
    {
        py::gil_scoped_release released;
        PluginRenderer renderer (options.render);
        if (renderer.prepare (numChannels, sampleRate, StreamingJob::chunkSamples, error))
            nonFinite = runEngine (renderer, input, numChannels, numSamples, {output});
    }
    if (error.isNotEmpty())
        throw py::value_error (error.toStdString());
    return {y, nonFinite, warnings};
}

/** `trisep split` with `args` (after "split"), as the tool runs it with --json: the exit code,
    what it printed on stderr and the JSON summary. */
std::tuple<int, std::string, std::string> splitFile (const std::vector<std::string>& args)
{
    std::vector<std::string> all{"split"};
    all.insert (all.end(), args.begin(), args.end());
    all.push_back ("--json");
    py::gil_scoped_release released;
    CommandLineOptions options;
    std::string parseWarnings;
    try
    {
        parseWarnings = parse (all, options);
    }
    catch (const CommandError& e)
    {
        return {CommandLine::usageError, e.what(), {}};
    }
    CommandRun::Capture capture;
    const int exitCode = SplitCommand::run (options);
    return {exitCode, parseWarnings + capture.getMessages().toStdString(),
            capture.json.toStdString()};
}
} // namespace
} // namespace trisep

PYBIND11_MODULE (_trisep, m)
{
    using namespace trisep;
    m.doc() = "The compiled part of trisep; use the functions of the trisep package.";

    // As the tool's main() does: the processor's parameters and timers want JUCE's message
    // manager. No window or display is opened. Kept for the life of the process: JUCE's
    // singletons must not be torn down while another module may still hold a processor.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void)juce;

    py::register_exception<CommandError> (m, "CommandError", PyExc_ValueError);

    m.attr ("version") = versionString;
    m.attr ("chunk_samples") = StreamingJob::chunkSamples;
    m.def ("split", &split, py::arg ("x"), py::arg ("sample_rate"), py::arg ("quality"),
           py::arg ("jobs"),
           "Stems of a float32 (channels, samples) array: (3, channels, samples), non-finite "
           "count.");
    m.def ("render", &render, py::arg ("x"), py::arg ("sample_rate"), py::arg ("args"),
           "A float32 (channels, samples) array through the processor with render's options.");
    m.def (
        "latency",
        [] (double sampleRate, const std::string& quality)
        { return getStemSeparatorLatency (qualityFrom (quality), sampleRate); },
        py::arg ("sample_rate"), py::arg ("quality"));
    m.def ("split_file", &splitFile, py::arg ("args"),
           "Runs `trisep split ARGS --json`: (exit code, messages, JSON summary).");
}
