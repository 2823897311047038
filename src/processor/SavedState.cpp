#include "processor/SavedState.h"

#include <cmath>
#include <cstdint>

namespace trisep
{
namespace
{
// Mirrors the reading code of ValueTree::readFromStream and var::readFromStream, but refuses
// counts and lengths that point past the end instead of trusting them.
class TreeStreamChecker
{
public:
    TreeStreamChecker (const void* data, size_t size) noexcept
        : bytes (static_cast<const uint8_t*> (data)), end (size)
    {
    }

    bool checkTree (int depth) noexcept
    {
        size_t typeLength = 0;
        if (depth > maxDepth || !skipString (typeLength) || typeLength == 0)
            return false;

        int numProps = 0;
        if (!readCompressedInt (numProps) || numProps < 0 || (size_t)numProps > remaining())
            return false;
        for (int i = 0; i < numProps; ++i)
        {
            size_t nameLength = 0;
            if (!skipString (nameLength) || nameLength == 0 || !checkVar (depth + 1))
                return false;
        }

        int numChildren = 0;
        // A negative count reads as no children; a count past the data would make the reader
        // reserve storage for it.
        if (!readCompressedInt (numChildren) ||
            (size_t)std::abs ((long long)numChildren) > remaining())
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (!checkTree (depth + 1))
                return false;
        return true;
    }

private:
    static constexpr int maxDepth = 32;

    size_t remaining() const noexcept { return end - pos; }

    bool skip (size_t n) noexcept
    {
        if (n > remaining())
            return false;
        pos += n;
        return true;
    }

    bool skipString (size_t& length) noexcept
    {
        for (size_t i = pos; i < end; ++i)
        {
            if (bytes[i] == 0)
            {
                length = i - pos;
                pos = i + 1;
                return true;
            }
        }
        return false;
    }

    bool readCompressedInt (int& value) noexcept
    {
        if (remaining() < 1)
            return false;
        const uint8_t sizeByte = bytes[pos++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || (size_t)numBytes > remaining())
            return false;
        uint32_t magnitude = 0;
        for (int i = 0; i < numBytes; ++i)
            magnitude |= (uint32_t)bytes[pos++] << (8 * i);
        const auto m = (int32_t)magnitude;
        value = (sizeByte & 0x80) != 0 ? -m : m;
        return true;
    }

    bool checkVar (int depth) noexcept
    {
        int numBytes = 0;
        if (depth > maxDepth || !readCompressedInt (numBytes))
            return false;
        if (numBytes <= 0)
            return true;
        if (remaining() < 1)
            return false;
        const uint8_t marker = bytes[pos++];
        const auto payload = (size_t)numBytes - 1;
        switch (marker)
        {
        case 1: // int
            return skip (4);
        case 6: // int64
        case 4: // double
            return skip (8);
        case 2: // true
        case 3: // false
            return true;
        case 7: // array
        {
            int count = 0;
            if (!readCompressedInt (count) || (count > 0 && (size_t)count > remaining()))
                return false;
            for (int i = 0; i < count; ++i)
                if (!checkVar (depth + 1))
                    return false;
            return true;
        }
        default: // string, binary and unknown types carry numBytes - 1 payload bytes
            return skip (payload);
        }
    }

    const uint8_t* bytes;
    size_t end;
    size_t pos = 0;
};

bool isNonFiniteDouble (const juce::var& v)
{
    return v.isDouble() && !std::isfinite ((double)v);
}

// JUCE turns a double into text when it meets a string (an "id" compared with a parameter's
// name), and its conversion of a NaN to int on the way is undefined. So no non-finite double may
// stay anywhere in a loaded tree: a parameter's value keeps the parameter's current value, any
// other such property is dropped.
void repairNonFiniteNumbers (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);
        if (name != juce::Identifier ("value") && isNonFiniteDouble (tree.getProperty (name)))
            tree.removeProperty (name, nullptr);
    }

    if (isNonFiniteDouble (tree.getProperty ("value")))
    {
        auto* param = parameters.getParameter (tree.getProperty ("id").toString());
        if (param != nullptr)
            tree.setProperty ("value", param->convertFrom0to1 (param->getValue()), nullptr);
        else
            tree.removeProperty ("value", nullptr);
    }

    for (auto child : tree)
        repairNonFiniteNumbers (child, parameters);
}
} // namespace

bool isWellFormedValueTreeStream (const void* data, size_t sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes == 0)
        return false;
    TreeStreamChecker checker (data, sizeInBytes);
    return checker.checkTree (0);
}

void writeSavedState (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& dest)
{
    // copyState pushes the live parameter values into the tree first, under the container's
    // lock; the tree alone is only brought up to date by a message-thread timer.
    auto state = parameters.copyState();
    if (state.isValid())
        state.setProperty ("version", savedStateVersion, nullptr);

    juce::MemoryOutputStream stream (dest, true);
    state.writeToStream (stream);
}

bool readSavedState (juce::AudioProcessorValueTreeState& parameters, const void* data,
                     int sizeInBytes)
{
    if (sizeInBytes <= 0 || !isWellFormedValueTreeStream (data, (size_t)sizeInBytes))
        return false;

    juce::MemoryInputStream stream (data, (size_t)sizeInBytes, false);
    auto tree = juce::ValueTree::readFromStream (stream);
    if (!tree.isValid())
        return false;

    // Compared as a double: converting a huge or NaN floating-point version to int is undefined.
    // [701, 705) accepts exactly what the integer truncation accepted.
    const double version = tree.getProperty ("version", 0);
    if (!(version >= oldestAcceptedStateVersion && version < savedStateVersion + 1))
        return false;

    // A NaN would also pass the parameters' range limiting and reach the smoothers.
    repairNonFiniteNumbers (tree, parameters);

    parameters.replaceState (tree);
    return true;
}
} // namespace trisep
