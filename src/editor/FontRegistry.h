#pragma once

#include <juce_graphics/juce_graphics.h>

#include <unordered_map>

namespace trisep
{

// Process-wide table of the typefaces embedded in the plug-in, looked up by name. Message thread
// only: it has no lock. Created on first use and never destroyed.
class FontRegistry
{
public:
    // The registry of the process; the first call registers the embedded fonts.
    static FontRegistry& getInstance();

    // Builds a typeface from TrueType/OpenType data and stores it
    // under name, replacing an earlier entry; data that is not a font stores nothing.
    void addFont (const juce::String& name, const void* data, size_t numBytes);

    // A font of the named typeface at the given height in pixels; JUCE's default sans-serif font
    // at height 14 when the name is not registered.
    juce::Font getFont (const juce::String& name, float height) const;

    // True when a typeface is registered under name.
    bool hasFont (const juce::String& name) const;

    FontRegistry() = default;

private:
    struct StringHash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t)s.hash(); }
    };

    std::unordered_map<juce::String, juce::Typeface::Ptr, StringHash> typefaces;
};

} // namespace trisep
