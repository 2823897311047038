/*
 * Implements `trisep plot`: it reads each input, or its selected range, in parallel, arranges the
 * stems of one input side by side, draws every spectrogram into one PNG, and writes that through
 * SafeOutputFile. plotFiles loads the font and opens the output before reading anything, so a
 * failure there stops the run with nothing decoded. loadInput fills one SpectrogramInput per file
 * and a flag saying whether it was read. arrange then builds rows from the readable inputs only,
 * either summed or one row per channel. writePicture encodes and commits the image, and
 * describePicture builds the closing line. run checks the .png name and resolves the paths before
 * handing plotFiles to CommandRun.
 */
#include "cli/PlotCommand.h"

#include "audiofile/AudioFileLoader.h"
#include "audiofile/SafeOutputFile.h"
#include "audiofile/StandardStreams.h"
#include "cli/CommandRun.h"
#include "cli/ParallelRunner.h"
#include "cli/SpectrogramPlot.h"

namespace trisep
{
namespace
{
/** Reads input `i` (its part `range`) into `s`; records it, and reports a failure. Returns
    true when it was read. */
bool loadInput (const AudioFileLoader& loader, const juce::File& input, const InputRange& range,
                SpectrogramInput& s, FileRecord& record, ProgressReporter& progress)
{
    record.input = StandardStreams::describe (input);
    AudioFileInfo info;
    juce::String loadError;
    // Resolves --start/--end against a header's sample rate and length, naming the input in
    // messages, and appends CommandLine::helpHint() to any range error.
    const auto chooseRange = [&] (const AudioFileInfo& header, juce::int64& first,
                                  juce::int64& last, juce::String& rangeError)
    {
        if (range.resolve (header.sampleRate, header.numSamples, record.input, first, last,
                           rangeError))
            return true;
        rangeError += juce::String (CommandLine::helpHint());
        return false;
    };
    if (!loader.load (input, s.audio, info, loadError, chooseRange))
    {
        record.error = loadError;
        progress.message ("trisep: error: " + loadError);
        return false;
    }
    // Non-finite samples are replaced before drawing; their count goes into the record and a
    // warning line.
    record.nonFiniteSamples = AudioFileLoader::replaceNonFinite (s.audio);
    if (record.nonFiniteSamples > 0)
        progress.message ("trisep: warning: " + record.input + ": " +
                          juce::String (record.nonFiniteSamples) +
                          " non-finite samples (NaN or infinity) drawn as 0");
    s.sampleRate = info.sampleRate;
    s.title = input.getFileName();
    record.ok = true;
    record.sampleRate = info.sampleRate;
    record.numChannels = info.numChannels;
    record.numSamples = info.numSamples;
    return true;
}

/** The panels of the picture, row by row. */
struct Layout
{
    // Each panel points either into the caller's spectrograms or into `channels`.
    std::vector<std::vector<const SpectrogramInput*>> rows;
    // One input per channel, for --channels separate; sized up front so pointers stay valid.
    std::vector<SpectrogramInput> channels;
    // Multi-channel inputs drawn as a sum, reported by describePicture.
    int summedInputs = 0;
};

/** Adds a row of `members`, a multi-channel one drawn as its sum. */
void addSummedRow (const std::vector<SpectrogramInput*>& members, Layout& layout,
                   ProgressReporter& progress)
{
    layout.rows.emplace_back();
    for (auto* s : members)
    {
        // A sum can hide what the channels hold (opposite channels draw as silence): the
        // picture says when it shows one.
        if (s->audio.getNumChannels() > 1)
        {
            s->title << "  (" << s->audio.getNumChannels() << " channels summed)";
            ++layout.summedInputs;
            // The title now carries the "  (N channels summed)" suffix; cutting at "  (" gives the
            // bare file name back for this message.
            progress.fileDone ("plot: " + s->title.upToFirstOccurrenceOf ("  (", false, false) +
                               ": summed " + juce::String (s->audio.getNumChannels()) +
                               " channels to mono (--channels separate draws each)");
        }
        layout.rows.back().push_back (s);
    }
}

/** Adds a row per channel of `members`, up to `numChannels`. */
void addChannelRows (const std::vector<SpectrogramInput*>& members, int numChannels, Layout& layout)
{
    // Members with fewer channels are skipped: a stereo stem beside a mono one gives row 1 with
    // both first channels, and row 2 with only the stereo stem's second channel.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        layout.rows.emplace_back();
        for (auto* s : members)
        {
            if (ch >= s->audio.getNumChannels())
                continue;
            SpectrogramInput one;
            one.title = s->title + "  (channel " + juce::String (ch + 1) + ")";
            one.sampleRate = s->sampleRate;
            one.audio.setSize (1, s->audio.getNumSamples());
            // Each panel gets a one-channel copy, so the source input is left as read.
            one.audio.copyFrom (0, 0, s->audio, ch, 0, s->audio.getNumSamples());
            layout.channels.push_back (std::move (one));
            layout.rows.back().push_back (&layout.channels.back());
        }
    }
}

/** Arranges the read inputs, `readable` indexes into `spectrograms`: the stems of one input
    side by side in a row. */
Layout arrange (std::vector<SpectrogramInput>& spectrograms, const juce::StringArray& paths,
                const std::vector<int>& readable, const PlotSettings& settings,
                ProgressReporter& progress)
{
    Layout layout;
    size_t totalChannels = 0;
    for (const auto& s : spectrograms)
        totalChannels += (size_t)s.audio.getNumChannels();
    // Reserving room for every channel of every input up front is what keeps the addresses pushed
    // in addChannelRows fixed.
    layout.channels.reserve (totalChannels);
    // Group members are positions in the readable paths, mapped back through `readable`: with
    // inputs a, b (unreadable), c, `readable` is {0, 2}, so member 1 is spectrograms[2].
    for (const auto& group : SpectrogramPlot::groupStems (paths))
    {
        std::vector<SpectrogramInput*> members;
        int mostChannels = 1;
        for (int member : group)
        {
            members.push_back (&spectrograms[(size_t)readable[(size_t)member]]);
            mostChannels = std::max (mostChannels, members.back()->audio.getNumChannels());
        }
        // Summed unless separate channels were asked for and some member has more than one
        // channel; otherwise there is one row per channel, up to the widest member.
        if (!settings.separateChannels || mostChannels == 1)
            addSummedRow (members, layout, progress);
        else
            addChannelRows (members, mostChannels, layout);
    }
    return layout;
}

/** Encodes `image` as PNG into `output` and commits it; false with a reason. */
bool writePicture (const juce::Image& image, SafeOutputFile& output, const juce::File& picture,
                   juce::String& error)
{
    bool written = false;
    {
        auto stream = output.createStream();
        juce::PNGImageFormat png;
        written = png.writeImageToStream (image, *stream);
    }
    if (!written)
        error = picture.getFullPathName() + ": write failed: " +
                (output.getWriteError().isEmpty() ? juce::String ("cannot encode the picture")
                                                  : output.getWriteError());
    // Commit runs only after a successful encode, thanks to the short-circuit.
    return written && output.commit (error);
}

/** The line of a written picture. */
juce::String describePicture (const juce::File& picture, const Layout& layout, double seconds)
{
    size_t panels = 0;
    for (const auto& row : layout.rows)
        panels += row.size();
    const auto rows = layout.rows.size();
    // E.g. "(3 spectrograms in 1 row, 1.25 s)": singular or plural follows the counts, and the
    // summed note appears only when some input was summed.
    return "plot: " + picture.getFullPathName() + " (" + juce::String (panels) +
           (panels == 1 ? " spectrogram in " : " spectrograms in ") + juce::String (rows) +
           (rows == 1 ? " row, " : " rows, ") +
           (layout.summedInputs > 0 ? juce::String (layout.summedInputs) + " with channels summed, "
                                    : "") +
           juce::String (seconds, 2) + " s)";
}
} // namespace

bool PlotCommand::plotFiles (const juce::Array<juce::File>& inputs, const juce::File& picture,
                             const CommonOptions& options, ProgressReporter& progress,
                             RunSummary& summary, bool recordReadInputs,
                             const PlotSettings& settings, const InputRange& range)
{
    const double start = progress.getElapsedSeconds();
    juce::String error;
    const auto typeface = SpectrogramPlot::loadFont (error);
    SafeOutputFile output (picture, options.force);
    // A missing font or an unopenable output is recorded under the picture's path, and no input is
    // read.
    if (typeface == nullptr || !output.open (error))
    {
        progress.message ("trisep: error: " + error);
        FileRecord record;
        record.input = picture.getFullPathName();
        record.error = error;
        summary.add (record);
        return false;
    }

    const AudioFileLoader loader;
    std::vector<SpectrogramInput> spectrograms ((size_t)inputs.size());
    // char rather than vector<bool>: each thread writes its own element, which packed bits would
    // turn into a data race.
    std::vector<char> loaded ((size_t)inputs.size(), 0);
    progress.addExpectedWork (inputs.size());
    ParallelRunner::run (inputs.size(), options.jobs,
                         [&] (int i)
                         {
                             FileRecord record;
                             loaded[(size_t)i] =
                                 loadInput (loader, inputs[i], range, spectrograms[(size_t)i],
                                            record, progress);
                             progress.addDoneWork (1, 0.0);
                             // Failures are always recorded; read inputs only when asked, and run
                             // asks.
                             if (!record.ok || recordReadInputs)
                                 summary.add (record);
                         });

    juce::StringArray readablePaths;
    std::vector<int> readableIndex;
    // Keeps the readable inputs in their command-line order, which the grouping and the panel
    // order follow.
    for (int i = 0; i < inputs.size(); ++i)
    {
        if (loaded[(size_t)i] != 0)
        {
            readablePaths.add (inputs[i].getFullPathName());
            readableIndex.push_back (i);
        }
    }
    // With nothing readable no picture is drawn and the opened output is not committed.
    if (readablePaths.isEmpty())
        return false;

    const auto layout = arrange (spectrograms, readablePaths, readableIndex, settings, progress);
    const auto image = SpectrogramPlot::draw (layout.rows, typeface,
                                              {settings.width, settings.height, settings.rangeDb});
    if (!writePicture (image, output, picture, error))
    {
        progress.message ("trisep: error: " + error);
        return false;
    }
    summary.addWritten (picture.getFullPathName());
    progress.fileDone (describePicture (picture, layout, progress.getElapsedSeconds() - start));
    // The picture is written even when some inputs failed, but then the result is false.
    return readablePaths.size() == inputs.size();
}

int PlotCommand::run (const CommandLineOptions& options)
{
    const auto& common = options.common;
    // The extension check ignores case, so ".PNG" passes.
    if (!juce::String (common.output).endsWithIgnoreCase (".png"))
        return CommandRun::usageError ("-o " + juce::String (common.output) +
                                       ": plot writes PNG pictures; give a name ending in .png");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::Array<juce::File> inputs;
    for (const auto& path : options.inputs)
        inputs.add (StandardStreams::resolveInput (path, cwd));

    const auto picture = cwd.getChildFile (common.output);
    // CommandRun::run supplies the reporter and summary and turns the lambda's result into the
    // exit code.
    return CommandRun::run ("plot", common,
                            [&] (ProgressReporter& progress, RunSummary& summary)
                            {
                                return plotFiles (inputs, picture, common, progress, summary, true,
                                                  options.plot, options.range);
                            });
}
} // namespace trisep
