#include "editor/FontRegistry.h"

#include "BinaryData.h"

#include <cstring>

namespace trisep
{

namespace
{
// JUCE's FreeType typeface dereferences a face that FreeType failed to open, so data that is not
// a font must never reach it: accept only the signatures of TrueType, OpenType and collections.
bool looksLikeFontFile (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes < 12)
        return false;
    const auto* b = static_cast<const unsigned char*> (data);
    const auto tagIs = [b] (const char* tag) { return std::memcmp (b, tag, 4) == 0; };
    return (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || tagIs ("true") || tagIs ("OTTO") ||
           tagIs ("ttcf") || tagIs ("typ1");
}
} // namespace

FontRegistry& FontRegistry::getInstance()
{
    // Deliberately leaked: fonts may still be referenced by components torn down during static
    // destruction, after which a destroyed registry would hand out dangling typefaces.
    static FontRegistry* instance = []
    {
        auto* registry = new FontRegistry();
        registry->addFont ("Font-Bold", BinaryData::fontbold_ttf, BinaryData::fontbold_ttfSize);
        registry->addFont ("OpenSans-ExtraBold", BinaryData::OpenSansExtraBold_ttf,
                           BinaryData::OpenSansExtraBold_ttfSize);
        registry->addFont ("Roboto-Bold", BinaryData::RobotoBold_ttf,
                           BinaryData::RobotoBold_ttfSize);
        registry->addFont ("Font-Regular", BinaryData::fontregular_ttf,
                           BinaryData::fontregular_ttfSize);
        return registry;
    }();
    return *instance;
}

void FontRegistry::addFont (const juce::String& name, const void* data, size_t numBytes)
{
    if (!looksLikeFontFile (data, numBytes))
        return;

    auto typeface = juce::Typeface::createSystemTypefaceFor (data, numBytes);
    if (typeface != nullptr)
        typefaces[name] = typeface;
}

juce::Font FontRegistry::getFont (const juce::String& name, float height) const
{
    auto it = typefaces.find (name);
    if (it == typefaces.end())
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);

    juce::Font font (it->second);
    font.setHeight (height);
    return font;
}

bool FontRegistry::hasFont (const juce::String& name) const
{
    return typefaces.find (name) != typefaces.end();
}

} // namespace trisep
