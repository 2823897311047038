/*
 * Builds the demo mix from three kinds of material: harmonic tones with soft fades, a
 * pitch-falling kick and decaying noise hits on a half-second grid, and a filtered noise bed under
 * everything. Every generator adds into the same stereo buffer and stops at the buffer's end. The
 * noise comes from one juce::Random with a fixed seed, drawn in a fixed order, so the samples
 * depend only on the arguments. The finished mix is scaled so that its peak is 0.794.
 */
#include "cli/DemoSynth.h"

#include <cmath>

namespace trisep
{
namespace
{
constexpr double twoPi = 6.283185307179586;

void addTone (juce::AudioBuffer<float>& mix, double sampleRate, double startSeconds,
              double lengthSeconds, double frequencyHz, float amplitude, float pan)
{
    const int start = (int)(startSeconds * sampleRate);
    const int length = (int)(lengthSeconds * sampleRate);
    const double fadeSamples = 0.25 * sampleRate;
    // Constant-power pan: 0 sends everything left, 1 everything right, and 0.5 gives each side
    // amplitude × 0.707.
    const float gains[2] = {amplitude * std::sqrt (1.0f - pan), amplitude * std::sqrt (pan)};

    for (int i = 0; i < length && start + i < mix.getNumSamples(); ++i)
    {
        // Soft attack and release so that the tones themselves make no clicks.
        const double envelope = std::min ({1.0, i / fadeSamples, (length - i) / fadeSamples});
        double value = 0.0;
        // Sums the first five harmonics at amplitude 1/k, a sawtooth-like timbre.
        for (int harmonic = 1; harmonic <= 5; ++harmonic)
            value += std::sin (twoPi * frequencyHz * harmonic * i / sampleRate) / harmonic;
        for (int ch = 0; ch < 2; ++ch)
            mix.addSample (ch, start + i, (float)(envelope * value) * gains[ch]);
    }
}

void addKick (juce::AudioBuffer<float>& mix, double sampleRate, double atSeconds)
{
    const int start = (int)(atSeconds * sampleRate);
    double phase = 0.0;
    for (int i = 0; i < (int)(0.4 * sampleRate) && start + i < mix.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        // The pitch falls from 155 Hz towards 45 Hz with a 30 ms time constant; the phase is
        // accumulated because the frequency changes every sample.
        const double frequency = 45.0 + 110.0 * std::exp (-t / 0.03);
        phase += twoPi * frequency / sampleRate;
        const float value = (float)(0.9 * std::exp (-t / 0.12) * std::sin (phase));
        for (int ch = 0; ch < 2; ++ch)
            mix.addSample (ch, start + i, value);
    }
}

void addNoiseHit (juce::AudioBuffer<float>& mix, double sampleRate, double atSeconds,
                  double decaySeconds, float amplitude, bool bright, juce::Random& random)
{
    const int start = (int)(atSeconds * sampleRate);
    float previous = 0.0f;
    // A hit runs for eight decay constants, by which point its envelope has fallen to e^-8, about
    // 0.03 %.
    for (int i = 0; i < (int)(8.0 * decaySeconds * sampleRate) && start + i < mix.getNumSamples();
         ++i)
    {
        const float white = random.nextFloat() * 2.0f - 1.0f;
        // A first difference tilts the noise towards the top octaves, like a hi-hat.
        const float value = bright ? white - previous : white;
        previous = white;
        const float envelope = amplitude * (float)std::exp (-(i / sampleRate) / decaySeconds);
        for (int ch = 0; ch < 2; ++ch)
            mix.addSample (ch, start + i, value * envelope);
    }
}

void addNoiseBed (juce::AudioBuffer<float>& mix, juce::Random& random)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        float lowPassed = 0.0f;
        for (int i = 0; i < mix.getNumSamples(); ++i)
        {
            const float white = random.nextFloat() * 2.0f - 1.0f;
            // A one-pole low-pass with coefficient 0.2 gives a dull rumble, and a little
            // unfiltered white noise is added to it.
            lowPassed += 0.2f * (white - lowPassed);
            mix.addSample (ch, i, 0.04f * lowPassed + 0.01f * white);
        }
    }
}
} // namespace

juce::AudioBuffer<float> DemoSynth::synthesise (double sampleRate, double seconds)
{
    juce::AudioBuffer<float> mix (2, (int)std::lround (seconds * sampleRate));
    mix.clear();
    // The fixed seed draws the same noise on every call.
    juce::Random random (0x7215);

    const double half = seconds * 0.5;
    const double chords[2][3] = {{220.0, 277.18, 329.63}, {185.0, 220.0, 277.18}};
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 3; ++n)
            addTone (mix, sampleRate, c * half, half, chords[c][n], 0.08f, 0.25f + 0.25f * n);
    addTone (mix, sampleRate, 0.0, seconds, 110.0, 0.1f, 0.5f);

    const double beat = 0.5;
    // Beats fall every 0.5 s and stop 0.1 s before the end, so an 8 s mix has beats 0 to 15. Even
    // beats get a kick and odd beats a longer noise hit; every off-beat gets a short bright hit.
    for (int b = 0; b * beat < seconds - 0.1; ++b)
    {
        const double t = b * beat;
        if (b % 2 == 0)
            addKick (mix, sampleRate, t);
        else
            addNoiseHit (mix, sampleRate, t, 0.06, 0.5f, false, random);
        addNoiseHit (mix, sampleRate, t + beat * 0.5, 0.015, 0.3f, true, random);
    }
    addNoiseBed (mix, random);

    const float peak = mix.getMagnitude (0, mix.getNumSamples());
    // A silent mix is left unscaled, which avoids dividing by zero; otherwise the peak becomes
    // 0.794, which is -2 dBFS.
    if (peak > 0.0f)
        mix.applyGain (0.794f / peak);
    return mix;
}
} // namespace trisep
