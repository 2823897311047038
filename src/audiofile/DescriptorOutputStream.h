#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace trisep
{
/** Buffered writes to a file descriptor it does not own (a C library descriptor; see
    scratch_files). The first failing system call's errno is kept in a flag shared with the
    SafeOutputFile, since JUCE's writers drop errors.

    On a pipe or a device the audio writers' only seek is the one back to the header when they
    finish; some then write the patched header wherever the stream stands. So a refused seek
    ends the stream: later bytes are dropped rather than appended after the audio. A WAV header
    going into a stream that cannot seek says "length unknown" (0xFFFFFFFF). Use from one
    thread at a time.
*/
class DescriptorOutputStream : public juce::OutputStream
{
public:
    DescriptorOutputStream (int descriptor, bool canSeek,
                            std::shared_ptr<std::atomic<int>> errorFlag);
    ~DescriptorOutputStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return filePosition + (juce::int64)buffer.size(); }
    bool write (const void* data, size_t numBytes) override;

private:
    static constexpr size_t bufferBytes = 1 << 16;
    int fd;
    bool seekable;
    bool ended = false;
    std::shared_ptr<std::atomic<int>> error;
    std::vector<char> buffer;
    juce::int64 filePosition = 0;
};
} // namespace trisep
