// Writes saved states into a folder as seeds for the state fuzzer: real states of every accepted
// version with several settings, plus the near misses the loader must refuse (versions 700 and
// 705, no version, a NaN value, a cut stream). Usage: trisep_make_state_seeds OUTPUT_FOLDER
#include "processor/VTTrisepAudioProcessor.h"

#include <array>
#include <cstdio>
#include <limits>

namespace
{
using trisep::VTTrisepAudioProcessor;

// Normalised values of the twelve parameters, host index order.
constexpr std::array<std::array<float, 12>, 3> settings{{
    {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.25f, 0.75f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {0.91f, 0.12f, 0.66f, 0.33f, 0.048f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f},
}};

// Builds a fresh processor, sets each of the twelve normalised values in host index order, saves
// its state and parses those bytes back into a tree, so that callers can edit properties on copies
// before serialising them again.
juce::ValueTree savedTree (const std::array<float, 12>& values)
{
    VTTrisepAudioProcessor p;
    for (size_t i = 0; i < values.size(); ++i)
        p.getParameters()[(int)i]->setValueNotifyingHost (values[i]);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

// On failure it prints the path and returns false instead of stopping, so main still tries every
// other seed and reports the failure only through its exit code.
bool write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = folder.getChildFile (name);
    if (!file.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        std::fprintf (stderr, "trisep_make_state_seeds: cannot write %s\n",
                      file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

juce::MemoryBlock toBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    // With false the stream writes into block from its start rather than appending; flushing
    // before the return makes block hold exactly the bytes written.
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    out.flush();
    return block;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: trisep_make_state_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    // A relative argument resolves against the working directory.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (!folder.createDirectory())
    {
        std::fprintf (stderr, "trisep_make_state_seeds: cannot create %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    for (size_t s = 0; s < settings.size(); ++s)
    {
        const auto tree = savedTree (settings[s]);
        // Three settings times four versions give twelve accepted seeds, named like
        // v701-setting0.bin.
        for (int version = 701; version <= 704; ++version)
        {
            auto copy = tree.createCopy();
            copy.setProperty ("version", version, nullptr);
            // write is called before ok is tested, so a failed write does not short-circuit the
            // later ones.
            ok = write (folder,
                        "v" + juce::String (version) + "-setting" + juce::String (s) + ".bin",
                        toBytes (copy)) &&
                 ok;
        }
    }

    // Every near miss below is a copy of setting 1's tree, so each differs from an accepted state
    // in one way only.
    const auto base = savedTree (settings[1]);
    for (int version : {700, 705})
    {
        auto copy = base.createCopy();
        copy.setProperty ("version", version, nullptr);
        ok = write (folder, "refused-v" + juce::String (version) + ".bin", toBytes (copy)) && ok;
    }

    auto unversioned = base.createCopy();
    unversioned.removeProperty ("version", nullptr);
    ok = write (folder, "refused-no-version.bin", toBytes (unversioned)) && ok;

    auto withNaN = base.createCopy();
    withNaN.getChild (0).setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    ok = write (folder, "v704-nan-value.bin", toBytes (withNaN)) && ok;

    auto outOfRange = base.createCopy();
    outOfRange.getChild (4).setProperty ("value", 1.0e9, nullptr);
    ok = write (folder, "v704-out-of-range.bin", toBytes (outOfRange)) && ok;

    auto cut = toBytes (base);
    // Half the serialised bytes ends the stream partway through the tree.
    cut.setSize (cut.getSize() / 2);
    ok = write (folder, "refused-cut.bin", cut) && ok;

    // Exits with 1 if any file could not be written.
    return ok ? 0 : 1;
}
