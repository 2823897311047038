#include "audiofile/FlacTags.h"

#include <cstring>
#include <limits>
#include <vector>

namespace trisep
{
namespace
{
constexpr int streamInfoType = 0;
constexpr int vorbisCommentType = 4;

void appendLittleEndian32 (std::vector<char>& out, juce::uint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back ((char)((value >> shift) & 0xff));
}

juce::uint32 littleEndian32 (const char* p)
{
    return (juce::uint32) (unsigned char)p[0] | (juce::uint32) (unsigned char)p[1] << 8 |
           (juce::uint32) (unsigned char)p[2] << 16 | (juce::uint32) (unsigned char)p[3] << 24;
}

/** The comments of a Vorbis comment block (vendor string, count, then each comment with its
    length); nothing when a length runs past the block. */
juce::StringArray parseComments (const std::vector<char>& block)
{
    const auto size = (juce::uint64)block.size();
    juce::uint64 pos = 0;
    auto next32 = [&] (juce::uint32& value)
    {
        if (pos + 4 > size)
            return false;
        value = littleEndian32 (block.data() + pos);
        pos += 4;
        return true;
    };
    juce::uint32 vendor = 0, count = 0;
    if (!next32 (vendor) || (pos += vendor) > size || !next32 (count))
        return {};
    juce::StringArray comments;
    for (juce::uint32 i = 0; i < count; ++i)
    {
        juce::uint32 length = 0;
        if (!next32 (length) || pos + length > size)
            return {};
        comments.add (juce::String::fromUTF8 (block.data() + pos, (int)length));
        pos += length;
    }
    return comments;
}

/** Passes the writer's bytes through, holding back the metadata blocks at the start until the
    last one is complete, then writes them with the comment block rebuilt. Positions are the
    writer's own: past the comment block they are shifted by how much it grew. */
class CommentingStream final : public juce::OutputStream
{
public:
    CommentingStream (std::unique_ptr<juce::OutputStream> destination,
                      const juce::StringArray& tags)
        : out (std::move (destination)), comments (tags)
    {
    }

    ~CommentingStream() override
    {
        if (!passing)
            out->write (held.data(), held.size()); // never a valid FLAC: leave it as written
        out->flush();
    }

    void flush() override { out->flush(); }

    juce::int64 getPosition() override
    {
        return passing ? out->getPosition() - (pastBlock ? growth : 0) : (juce::int64)held.size();
    }

    bool setPosition (juce::int64 position) override
    {
        if (!passing)
            return position == (juce::int64)held.size();
        if (position < blockStart)
        {
            pastBlock = false;
            return out->setPosition (position);
        }
        if (position < blockEnd)
            return false; // inside the rebuilt block: no writer goes there
        pastBlock = true;
        return out->setPosition (position + growth);
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (passing)
            return out->write (data, numBytes);
        held.insert (held.end(), static_cast<const char*> (data),
                     static_cast<const char*> (data) + numBytes);
        return held.size() > (1 << 20) ? giveUp() : tryRebuild();
    }

private:
    /** Once the held bytes hold every metadata block, rewrites them and starts passing. */
    bool tryRebuild()
    {
        if (held.size() < 4)
            return true;
        if (std::memcmp (held.data(), "fLaC", 4) != 0)
            return giveUp();
        std::vector<char> rebuilt (held.begin(), held.begin() + 4);
        size_t pos = 4;
        bool last = false, commented = false;
        while (!last)
        {
            if (pos + 4 > held.size())
                return true;
            const auto header = (unsigned char)held[pos];
            last = (header & 0x80) != 0;
            const int type = header & 0x7f;
            const size_t length = (size_t)(unsigned char)held[pos + 1] << 16 |
                                  (size_t)(unsigned char)held[pos + 2] << 8 |
                                  (size_t)(unsigned char)held[pos + 3];
            if (pos + 4 + length > held.size())
                return true;
            const char* body = held.data() + pos + 4;
            if (type == vorbisCommentType && !commented && length >= 8)
            {
                blockStart = (juce::int64)pos;
                blockEnd = (juce::int64) (pos + 4 + length);
                const auto vendorLength = littleEndian32 (body);
                if (vendorLength + 8 > length)
                    return giveUp();
                appendBlock (rebuilt, last, std::string (body + 4, vendorLength));
                commented = true;
            }
            else
            {
                rebuilt.insert (rebuilt.end(), held.begin() + (long)pos,
                                held.begin() + (long)(pos + 4 + length));
            }
            pos += 4 + length;
            if (type == streamInfoType && last && !commented)
            {
                // No comment block yet: one follows the stream information, now the last.
                rebuilt[4] = (char)(rebuilt[4] & 0x7f);
                blockStart = blockEnd = (juce::int64)pos;
                appendBlock (rebuilt, true, "trisep");
                commented = true;
            }
        }
        growth = (juce::int64)rebuilt.size() - (juce::int64)pos;
        rebuilt.insert (rebuilt.end(), held.begin() + (long)pos, held.end());
        held.clear();
        passing = true;
        pastBlock = true;
        return out->write (rebuilt.data(), rebuilt.size());
    }

    void appendBlock (std::vector<char>& to, bool last, const std::string& vendor)
    {
        std::vector<char> body;
        appendLittleEndian32 (body, (juce::uint32)vendor.size());
        body.insert (body.end(), vendor.begin(), vendor.end());
        appendLittleEndian32 (body, (juce::uint32)comments.size());
        for (const auto& comment : comments)
        {
            const auto* utf8 = comment.toRawUTF8();
            const auto size = std::strlen (utf8);
            appendLittleEndian32 (body, (juce::uint32)size);
            body.insert (body.end(), utf8, utf8 + size);
        }
        to.push_back ((char)((last ? 0x80 : 0) | vorbisCommentType));
        to.push_back ((char)((body.size() >> 16) & 0xff));
        to.push_back ((char)((body.size() >> 8) & 0xff));
        to.push_back ((char)(body.size() & 0xff));
        to.insert (to.end(), body.begin(), body.end());
    }

    /** Not what a FLAC encoder writes: pass everything through unchanged. */
    bool giveUp()
    {
        passing = true;
        blockStart = blockEnd = std::numeric_limits<juce::int64>::max();
        const bool ok = out->write (held.data(), held.size());
        held.clear();
        return ok;
    }

    std::unique_ptr<juce::OutputStream> out;
    juce::StringArray comments;
    std::vector<char> held;
    bool passing = false;
    juce::int64 blockStart = 0, blockEnd = 0, growth = 0;
    bool pastBlock = false; // the destination stands after the rebuilt block
};
} // namespace

juce::StringArray FlacTags::read (juce::InputStream& in)
{
    unsigned char head[10] = {};
    if (in.read (head, 4) != 4)
        return {};
    // An ID3v2 tag in front, which some programs add and FLAC's decoder skips: its size is
    // stored in seven bits a byte, with ten more bytes when it has a footer.
    if (std::memcmp (head, "ID3", 3) == 0)
    {
        if (in.read (head + 4, 6) != 6)
            return {};
        const juce::int64 size = (juce::int64) (head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14 |
                                 (head[8] & 0x7f) << 7 | (head[9] & 0x7f);
        if (!in.setPosition (10 + size + ((head[5] & 0x10) != 0 ? 10 : 0)) ||
            in.read (head, 4) != 4)
            return {};
    }
    if (std::memcmp (head, "fLaC", 4) != 0)
        return {};
    for (;;)
    {
        if (in.read (head, 4) != 4)
            return {};
        const bool last = (head[0] & 0x80) != 0;
        const int type = head[0] & 0x7f;
        const int length = head[1] << 16 | head[2] << 8 | head[3];
        if (type == vorbisCommentType)
        {
            std::vector<char> block ((size_t)length);
            if (in.read (block.data(), length) != length)
                return {};
            return parseComments (block);
        }
        if (last || !in.setPosition (in.getPosition() + length))
            return {};
    }
}

std::unique_ptr<juce::OutputStream>
FlacTags::withComments (std::unique_ptr<juce::OutputStream> stream,
                        const juce::StringArray& comments)
{
    return std::make_unique<CommentingStream> (std::move (stream), comments);
}
} // namespace trisep
