/*
 * Checks and expands split's output name templates. substitute replaces {name}, {stem} and {ext}
 * in one left-to-right pass and refuses any brace that is not part of one; staysInside checks that
 * a relative path cannot climb out of the output folder and ends in a file name. check runs a
 * template with single letters through both and then requires a final {ext} or a literal written
 * extension. expand repeats the substitution with the real values and checks the result again,
 * since an input's name can itself contain ".." or separators.
 */
#include "cli/StemNaming.h"

#include "audiofile/AudioFormats.h"
#include "audiofile/FileSystem.h"

namespace trisep
{
namespace
{
// Order matters: substitute pairs index p with values[p], so name, stem and ext must stay in this
// order.
const char* const placeholders[] = {"{name}", "{stem}", "{ext}"};

/** True when a path relative to the output folder stays inside it and names a file. */
bool staysInside (const juce::String& path)
{
    const juce::String separators (file_system::folderSeparators());
    if (path.isEmpty() || file_system::isRootedPath (path) ||
        separators.containsChar (path.getLastCharacter()))
        return false;
    for (const auto& part : juce::StringArray::fromTokens (path, separators, ""))
        if (part == "..")
            return false;
    // With no separator, lastIndexOfAnyOf gives -1, so the file name is the whole path.
    const auto fileName = path.substring (path.lastIndexOfAnyOf (separators) + 1);
    return fileName.isNotEmpty() && fileName != ".";
}

/** The template with every placeholder replaced, or nothing when a brace is not part of one. */
std::optional<juce::String> substitute (const std::string& nameTemplate, const juce::String& name,
                                        const juce::String& stem, const juce::String& ext)
{
    const juce::String values[] = {name, stem, ext};
    juce::String result;
    for (size_t i = 0; i < nameTemplate.size();)
    {
        const char c = nameTemplate[i];
        if (c == '}')
            return std::nullopt;
        if (c != '{')
        {
            // Literal text up to the next brace is copied in one piece, decoded from UTF-8.
            const auto next = nameTemplate.find_first_of ("{}", i);
            const auto end = next == std::string::npos ? nameTemplate.size() : next;
            result += juce::String::fromUTF8 (nameTemplate.data() + i, (int)(end - i));
            i = end;
            continue;
        }
        bool matched = false;
        for (int p = 0; p < 3 && !matched; ++p)
        {
            const std::string placeholder = placeholders[p];
            // compare stops at the end of the string, so an unfinished "{na" at the end matches
            // nothing and is refused.
            if (nameTemplate.compare (i, placeholder.size(), placeholder) == 0)
            {
                result += values[p];
                i += placeholder.size();
                matched = true;
            }
        }
        if (!matched)
            return std::nullopt;
    }
    return result;
}
} // namespace

std::string StemNaming::check (const std::string& nameTemplate)
{
    if (nameTemplate.empty())
        return "the name template is empty";
    if (file_system::isRootedPath (juce::String::fromUTF8 (nameTemplate.c_str())))
        return "'" + nameTemplate + "' is an absolute path; the template names files inside " +
               "the output folder (-o)";
    // Placeholders stand in as plain letters: what is left must stay inside the folder.
    const auto plain = substitute (nameTemplate, "n", "s", "e");
    if (!plain.has_value())
        return "'" + nameTemplate + "' has a brace that is not part of {name}, {stem} or {ext}";
    if (!staysInside (*plain))
        return "'" + nameTemplate + "' leaves the output folder or names no file (no '..' " +
               "and no trailing '/')";
    const auto fileName =
        nameTemplate.substr (nameTemplate.find_last_of (file_system::folderSeparators()) + 1);
    const bool endsInExt =
        fileName.size() >= 5 && fileName.compare (fileName.size() - 5, 5, "{ext}") == 0;
    // Without a final {ext}, the template must end in the extension of a written format, as in
    // "{name}-{stem}.flac".
    if (!endsInExt && !literalFormat (nameTemplate).has_value())
        return "'" + nameTemplate + "' must end in {ext}, " +
               AudioFormats::writtenExtensionsListed().toStdString();
    return {};
}

bool StemNaming::uses (const std::string& nameTemplate, const char* placeholder)
{
    // A plain substring search: the placeholder counts wherever it appears.
    return nameTemplate.find (placeholder) != std::string::npos;
}

std::optional<FileFormat> StemNaming::literalFormat (const std::string& nameTemplate)
{
    return formatFromExtension (juce::String (nameTemplate));
}

std::optional<juce::String> StemNaming::expand (const std::string& nameTemplate,
                                                const juce::String& inputName,
                                                const juce::String& stem,
                                                const juce::String& extension)
{
    const auto path =
        substitute (nameTemplate, inputName, stem, extension.trimCharactersAtStart ("."));
    if (!path.has_value() || !staysInside (*path))
        return std::nullopt;
    return path;
}
} // namespace trisep
