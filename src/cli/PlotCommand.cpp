#include "cli/PlotCommand.h"

#include "audiofile/AudioFileLoader.h"
#include "audiofile/SafeOutputFile.h"
#include "audiofile/StandardStreams.h"
#include "cli/CommandRun.h"
#include "cli/ParallelRunner.h"
#include "cli/SpectrogramPlot.h"

namespace trisep
{
bool PlotCommand::plotFiles (const juce::Array<juce::File>& inputs, const juce::File& picture,
                             const CommonOptions& options, ProgressReporter& progress,
                             RunSummary& summary, bool recordReadInputs,
                             const PlotSettings& settings, const InputRange& range)
{
    const double start = progress.getElapsedSeconds();
    juce::String error;
    const auto typeface = SpectrogramPlot::loadFont (error);
    SafeOutputFile output (picture, options.force);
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
    std::vector<char> loaded ((size_t)inputs.size(), 0);
    progress.addExpectedWork (inputs.size());

    ParallelRunner::run (
        inputs.size(), options.jobs,
        [&] (int i)
        {
            FileRecord record;
            record.input = StandardStreams::describe (inputs[i]);
            AudioFileInfo info;
            juce::String loadError;
            auto& s = spectrograms[(size_t)i];
            const auto chooseRange = [&] (const AudioFileInfo& header, juce::int64& first,
                                          juce::int64& last, juce::String& rangeError)
            {
                if (range.resolve (header.sampleRate, header.numSamples, record.input, first, last,
                                   rangeError))
                    return true;
                rangeError += juce::String (CommandLine::helpHint());
                return false;
            };
            if (loader.load (inputs[i], s.audio, info, loadError, chooseRange))
            {
                record.nonFiniteSamples = AudioFileLoader::replaceNonFinite (s.audio);
                if (record.nonFiniteSamples > 0)
                    progress.message ("trisep: warning: " + record.input + ": " +
                                      juce::String (record.nonFiniteSamples) +
                                      " non-finite samples (NaN or infinity) drawn as 0");
                s.sampleRate = info.sampleRate;
                s.title = inputs[i].getFileName();
                loaded[(size_t)i] = 1;
                record.ok = true;
                record.sampleRate = info.sampleRate;
                record.numChannels = info.numChannels;
                record.numSamples = info.numSamples;
            }
            else
            {
                record.error = loadError;
                progress.message ("trisep: error: " + loadError);
            }
            progress.addDoneWork (1, 0.0);
            if (!record.ok || recordReadInputs)
                summary.add (record);
        });

    juce::StringArray readablePaths;
    std::vector<int> readableIndex;
    for (int i = 0; i < inputs.size(); ++i)
    {
        if (loaded[(size_t)i] != 0)
        {
            readablePaths.add (inputs[i].getFullPathName());
            readableIndex.push_back (i);
        }
    }
    if (readablePaths.isEmpty())
        return false;

    std::vector<std::vector<const SpectrogramInput*>> rows;
    // One input per channel, for --channels separate; sized up front so pointers stay valid.
    size_t totalChannels = 0;
    for (const auto& s : spectrograms)
        totalChannels += (size_t)s.audio.getNumChannels();
    std::vector<SpectrogramInput> channels;
    channels.reserve (totalChannels);
    int summedInputs = 0;
    for (const auto& group : SpectrogramPlot::groupStems (readablePaths))
    {
        std::vector<SpectrogramInput*> members;
        int mostChannels = 1;
        for (int member : group)
        {
            members.push_back (&spectrograms[(size_t)readableIndex[(size_t)member]]);
            mostChannels = std::max (mostChannels, members.back()->audio.getNumChannels());
        }
        if (!settings.separateChannels || mostChannels == 1)
        {
            rows.emplace_back();
            for (auto* s : members)
            {
                // A sum can hide what the channels hold (opposite channels draw as silence):
                // the picture says when it shows one.
                if (s->audio.getNumChannels() > 1)
                {
                    s->title << "  (" << s->audio.getNumChannels() << " channels summed)";
                    ++summedInputs;
                    progress.fileDone (
                        "plot: " + s->title.upToFirstOccurrenceOf ("  (", false, false) +
                        ": summed " + juce::String (s->audio.getNumChannels()) +
                        " channels to mono (--channels separate draws each)");
                }
                rows.back().push_back (s);
            }
            continue;
        }
        for (int ch = 0; ch < mostChannels; ++ch)
        {
            rows.emplace_back();
            for (auto* s : members)
            {
                if (ch >= s->audio.getNumChannels())
                    continue;
                SpectrogramInput one;
                one.title = s->title + "  (channel " + juce::String (ch + 1) + ")";
                one.sampleRate = s->sampleRate;
                one.audio.setSize (1, s->audio.getNumSamples());
                one.audio.copyFrom (0, 0, s->audio, ch, 0, s->audio.getNumSamples());
                channels.push_back (std::move (one));
                rows.back().push_back (&channels.back());
            }
        }
    }

    const auto image =
        SpectrogramPlot::draw (rows, typeface, {settings.width, settings.height, settings.rangeDb});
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
    if (!written || !output.commit (error))
    {
        progress.message ("trisep: error: " + error);
        return false;
    }

    summary.addWritten (picture.getFullPathName());
    size_t panels = 0;
    for (const auto& row : rows)
        panels += row.size();
    progress.fileDone (
        "plot: " + picture.getFullPathName() + " (" + juce::String (panels) +
        (panels == 1 ? " spectrogram in " : " spectrograms in ") + juce::String (rows.size()) +
        (rows.size() == 1 ? " row, " : " rows, ") +
        (summedInputs > 0 ? juce::String (summedInputs) + " with channels summed, " : "") +
        juce::String (progress.getElapsedSeconds() - start, 2) + " s)");
    return readablePaths.size() == inputs.size();
}

int PlotCommand::run (const CommandLineOptions& options)
{
    const auto& common = options.common;
    if (!juce::String (common.output).endsWithIgnoreCase (".png"))
        return CommandRun::usageError ("-o " + juce::String (common.output) +
                                       ": plot writes PNG pictures; give a name ending in .png");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::Array<juce::File> inputs;
    for (const auto& path : options.inputs)
        inputs.add (StandardStreams::resolveInput (path, cwd));

    const auto picture = cwd.getChildFile (common.output);
    return CommandRun::run ("plot", common,
                            [&] (ProgressReporter& progress, RunSummary& summary)
                            {
                                return plotFiles (inputs, picture, common, progress, summary, true,
                                                  options.plot, options.range);
                            });
}
} // namespace trisep
