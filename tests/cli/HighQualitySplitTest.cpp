/*
 * Runs split with --quality high and best on a float WAV in a scratch folder, reads back the three
 * stem files, and checks each channel exactly against the separator classes driven in this
 * process, along with how closely the stems sum to the input. A second test checks that an unknown
 * quality gives exit status 2, names the option and writes no stems.
 */
#include "CliTestSupport.h"
#include "separation/BestQualitySeparator.h"
#include "separation/HighQualitySeparator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace trisep::test;

// `split --quality high` and `best`: every channel's stems are those of the offline separator
// run on that channel alone, bit for bit (so lag 0 and the input's length), they add up to the
// input, and the summary names the quality. Two layouts: the reference rate, and one whose
// frame sizes are derived.
TEST (HighQualitySplit, StemsAreTheOfflineSeparatorsAlignedAndSumToTheInput)
{
    // Four runs: each quality with stereo at 44100 Hz and mono at 96000 Hz.
    for (const std::string quality : {"high", "best"})
        for (const auto& [channels, sampleRate] : {std::pair{2, 44100.0}, std::pair{1, 96000.0}})
        {
            // The traces label any failure with its quality and rate.
            SCOPED_TRACE (quality);
            SCOPED_TRACE (sampleRate);
            ScratchFolder scratch;
            // 1.7 s gives 74970 samples at 44100 Hz and 163200 at 96000 Hz.
            const auto input = makeMixture (channels, sampleRate, 1.7);
            // The default 32-bit float WAV keeps the samples unquantized, so the binary reads
            // exactly the values passed to the separator below.
            writeWav (scratch / "mix.wav", input, sampleRate);

            const auto run = runTrisep (
                {"split", "--quality", quality, "--json", "-q", "mix.wav", "-o", "stems"},
                scratch.get());
            ASSERT_EQ (run.exitCode, 0) << run.err;
            juce::var summary;
            ASSERT_TRUE (juce::JSON::parse (juce::String (run.out), summary).wasOk()) << run.out;
            EXPECT_EQ (summary["quality"].toString().toStdString(), quality);

            const int length = input.getNumSamples();
            std::vector<juce::AudioBuffer<float>> stems;
            for (const char* name : {"sines", "transients", "noise"})
            {
                stems.push_back (
                    readAudio (scratch / ("stems/mix." + juce::String (name) + ".wav")));
                ASSERT_EQ (stems.back().getNumChannels(), channels) << name;
                // A stem longer or shorter than the input would mean added latency or lost
                // samples.
                ASSERT_EQ (stems.back().getNumSamples(), length) << name;
            }

            for (int ch = 0; ch < channels; ++ch)
            {
                // The separator alone on this channel, in one block, its rounds on one thread.
                std::vector<float> expected[3];
                for (auto& e : expected)
                    e.resize ((size_t)length);
                std::unique_ptr<trisep::StemSeparator> owned;
                if (quality == "best")
                    owned = std::make_unique<trisep::BestQualitySeparator> (false);
                else
                    owned = std::make_unique<trisep::HighQualitySeparator> (false);
                auto& separator = *owned;
                separator.prepare (sampleRate, length);
                float* const parts[] = {expected[0].data(), expected[1].data(), expected[2].data()};
                // process returns how many samples it has produced so far; after endInput, drain
                // produces the rest, each call writing after the last.
                int written = separator.process (input.getReadPointer (ch), length, parts);
                separator.endInput();
                while (written < length)
                {
                    float* const rest[] = {parts[0] + written, parts[1] + written,
                                           parts[2] + written};
                    const int n = separator.drain (rest, length - written);
                    // Requiring progress stops the loop from spinning forever if drain returns 0.
                    ASSERT_GT (n, 0);
                    written += n;
                }
                double error = 0.0, energy = 0.0;
                for (int i = 0; i < length; ++i)
                {
                    // ASSERT_EQ on floats compares exactly, bit for bit.
                    for (int s = 0; s < 3; ++s)
                        ASSERT_EQ (stems[(size_t)s].getSample (ch, i), expected[s][(size_t)i])
                            << "stem " << s << " channel " << ch << " sample " << i;
                    const double x = input.getSample (ch, i);
                    const double sum = (double)stems[0].getSample (ch, i) +
                                       stems[1].getSample (ch, i) + stems[2].getSample (ch, i);
                    error += (sum - x) * (sum - x);
                    // The stem sum is formed in double, so the check measures the stems' own
                    // rounding rather than this sum's.
                    energy += x * x;
                }
                // Float rounding of the two subtractions that make the rest and the noise.
                EXPECT_LT (10.0 * std::log10 (error / energy), -120.0) << "channel " << ch;
            }
        }
}

TEST (HighQualitySplit, RefusesAnUnknownQuality)
{
    ScratchFolder scratch;
    writeWav (scratch / "mix.wav", makeMixture (1, 44100.0, 0.2), 44100.0);
    const auto run = runTrisep ({"split", "--quality", "finest", "mix.wav"}, scratch.get());
    // 2, the status these tests expect for usage errors.
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_NE (run.err.find ("--quality"), std::string::npos) << run.err;
    // No stem named after the input may appear in the folder.
    EXPECT_FALSE ((scratch / "mix.sines.wav").exists());
}
