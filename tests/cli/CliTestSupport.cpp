/*
 * Runs the trisep command-line binary as a child process for tests, and makes and reads the audio
 * they feed it. ScratchFolder gives each test its own temporary folder. startTrisep forks, points
 * the child's stdin at /dev/null and its stdout and stderr at files, and execTrisep turns the
 * child into the binary. waitForTrisep reaps the child, loads both files into a RunResult and
 * deletes them; runTrisep chains these two steps. runWithPipes instead feeds stdin from memory on
 * a thread and reads stdout from a pipe, while openFilesIn and waitForOpenFiles poll /proc for the
 * files a started child holds open in a folder.
 */
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace trisep::test
{
ScratchFolder::ScratchFolder()
{
    // ctest runs test processes in parallel: the process id keeps their folders apart.
    static std::atomic<int> counter{0};
    // The counter keeps several ScratchFolders in one process apart: process 4711's second folder
    // ends in "-4711-1".
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("trisep-cli-test-" + juce::String (::getpid()) + "-" +
                                juce::String (counter++));
    // Clears any leftover folder of the same name, so every test starts from an empty folder.
    folder.deleteRecursively();
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

juce::StringArray ScratchFolder::list() const
{
    juce::StringArray names;
    // Not recursive, and with no ignoreHiddenFiles flag, so subfolders appear by name and hidden
    // entries are listed too.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    // A case-sensitive sort makes the result independent of the order in which the file system
    // returns entries.
    names.sort (false);
    return names;
}

void execTrisep (const std::vector<std::string>& args)
{
    // argv[0] is the binary's own path, followed by the caller's arguments in order.
    std::vector<std::string> argv{TRISEP_CLI_BINARY};
    argv.insert (argv.end(), args.begin(), args.end());
    // These pointers point into argv's strings, which stay alive because execv only returns on
    // failure.
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back (a.data());
    // execv needs a null-terminated array; if it fails, _exit(127) ends the child without running
    // the parent's exit handlers.
    raw.push_back (nullptr);
    ::execv (raw[0], raw.data());
    ::_exit (127);
}

int startTrisep (const std::vector<std::string>& args, const juce::File& workingFolder,
                 const juce::File& outFile, const juce::File& errFile)
{
    // The paths are built before fork, so the child works from ready C strings.
    const auto cwd = workingFolder.getFullPathName().toStdString();
    const auto outPath = outFile.getFullPathName().toStdString();
    const auto errPath = errFile.getFullPathName().toStdString();

    // fork gives 0 in the child and the child's id in the parent; a failed fork's -1 is returned
    // as it is.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // O_TRUNC drops output left by an earlier run that used the same file.
        const int out = ::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // With /dev/null as stdin, a tool that reads input sees its end at once instead of waiting
        // on the test's terminal.
        const int nothing = ::open ("/dev/null", O_RDONLY);
        // A failure before exec ends the child with 127, the same status as a failed exec.
        if (out < 0 || err < 0 || nothing < 0 || ::chdir (cwd.c_str()) != 0)
            ::_exit (127);
        ::dup2 (nothing, 0);
        ::dup2 (out, 1);
        ::dup2 (err, 2);
        execTrisep (args);
    }
    return (int)pid;
}

// The trailing slash in the prefix keeps siblings such as runTrisep's "FOLDER.stdout" from being
// counted.
int openFilesIn (int pid, const juce::File& folder)
{
    // A nameless file shows as "FOLDER/#INODE (deleted)", a named one by its path.
    const auto prefix = folder.getFullPathName() + "/";
    int count = 0;
    for (const auto& link : juce::File ("/proc/" + juce::String (pid) + "/fd")
                                .findChildFiles (juce::File::findFiles, false, "*"))
    {
        char target[4096] = {};
        // readlink does not terminate its result, so the length n is used; a descriptor that
        // closed after the listing gives -1 and is skipped.
        const auto n = ::readlink (link.getFullPathName().toRawUTF8(), target, sizeof target - 1);
        if (n > 0 && juce::String::fromUTF8 (target, (int)n).startsWith (prefix))
            ++count;
    }
    return count;
}

bool waitForOpenFiles (int pid, const juce::File& folder, int count, double seconds)
{
    // The deadline is on the high-resolution millisecond counter: the default 20 s ends 20000 ms
    // after the start.
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Using >= means more open files than asked for also counts as success; the folder is
        // checked again every millisecond.
        if (openFilesIn (pid, folder) >= count)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

RunResult waitForTrisep (int pid, const juce::File& outFile, const juce::File& errFile)
{
    RunResult result;
    int status = 0;
    ::waitpid ((pid_t)pid, &status, 0);
    // Only the field that matches how the child ended is set; the other keeps its default
    // (exitCode -1 or signal 0).
    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        result.signal = WTERMSIG (status);
    // The files are read only after waitpid, so they hold all of the child's output.
    result.out = outFile.loadFileAsString().toStdString();
    result.err = errFile.loadFileAsString().toStdString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

RunResult runTrisep (const std::vector<std::string>& args, const juce::File& workingFolder)
{
    // The captured output lives beside the folder, so that listings of it stay clean.
    const auto outFile = workingFolder.getSiblingFile (workingFolder.getFileName() + ".stdout");
    const auto errFile = workingFolder.getSiblingFile (workingFolder.getFileName() + ".stderr");
    // Starts the child and blocks until it ends, which makes runTrisep synchronous.
    return waitForTrisep (startTrisep (args, workingFolder, outFile, errFile), outFile, errFile);
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
               int bitsPerSample)
{
    // FileOutputStream writes after the existing contents of a file, so an old file is removed
    // first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // An ASSERT in a void helper returns from this function and marks the test failed.
    ASSERT_TRUE (stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate,
        juce::AudioChannelSet::canonicalChannelSet (audio.getNumChannels()), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    // A writer that was created owns the stream, so the unique_ptr gives it up to avoid deleting
    // it twice; the writer's destruction at the end of the scope completes the file.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate, int* bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;
    // EXPECT rather than ASSERT, so the caller gets an empty buffer and the test goes on with the
    // failure recorded.
    EXPECT_NE (reader, nullptr) << file.getFullPathName();
    if (reader == nullptr)
        return audio;
    audio.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    if (bitsPerSample != nullptr)
        *bitsPerSample = (int)reader->bitsPerSample;
    return audio;
}

juce::AudioBuffer<float> makeMixture (int numChannels, double sampleRate, double seconds,
                                      double lastClickBeforeEnd)
{
    // Rounded: 2.0 s at 44100 Hz gives 88200 samples.
    const int length = (int)std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> audio (numChannels, length);
    // A fixed seed makes every call produce the same noise, so separate runs compare equal.
    juce::Random random (1234);
    // Clicks are placed backwards from lastClick. For 2.0 s at 44100 Hz with 0.1 s, they fall at
    // 83790, 61740, 39690 and 17640.
    const int lastClick = length - (int)(lastClickBeforeEnd * sampleRate);
    const int clickSpacing = (int)(0.5 * sampleRate);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = audio.getWritePointer (ch);
        // 330 Hz on channel 0 and 660 Hz on channel 1.
        const double hz = 330.0 * (ch + 1);
        for (int i = 0; i < length; ++i)
            x[i] = 0.3f * (float)std::sin (6.283185307179586 * hz * i / sampleRate) +
                   0.02f * (random.nextFloat() * 2.0f - 1.0f);
        for (int at = lastClick; at >= 0; at -= clickSpacing)
            for (int i = 0; i < 32 && at + i < length; ++i)
                x[at + i] += 0.6f * std::exp (-(float)i / 6.0f);
    }
    return audio;
}

RunResult runWithPipes (const std::vector<std::string>& args, const juce::File& folder,
                        const juce::MemoryBlock& input, const juce::File& stdoutFile)
{
    // A tool that exits without reading all of stdin must not kill the test with SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);
    // in carries the tool's stdin and out its stdout; index 0 is the read end and index 1 the
    // write end.
    int in[2], out[2];
    // If a pipe cannot be made, the default RunResult comes back, with exitCode -1.
    if (::pipe (in) != 0 || ::pipe (out) != 0)
        return {};
    const auto errPath = folder.getSiblingFile (folder.getFileName() + ".stderr");
    const auto cwd = folder.getFullPathName().toStdString();
    const auto err = errPath.getFullPathName().toStdString();
    const auto outFile = stdoutFile.getFullPathName().toStdString();

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int e = ::open (err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // An empty stdoutFile (the default File) sends stdout into the pipe instead of a file.
        const int o =
            outFile.empty() ? out[1] : ::open (outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e < 0 || o < 0 || ::chdir (cwd.c_str()) != 0)
            ::_exit (127);
        std::signal (SIGPIPE, SIG_DFL); // the tool as a shell starts it
        ::dup2 (in[0], 0);
        ::dup2 (o, 1);
        ::dup2 (e, 2);
        // The child keeps only its dup'd copies; a stray copy of in[1] would keep stdin open, and
        // the tool would never see the end of its input.
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close (fd);
        execTrisep (args);
    }
    ::close (in[0]);
    ::close (out[1]);
    // Feeding runs on its own thread so that a child blocked on a full stdout pipe and a parent
    // blocked on a full stdin pipe cannot wait on each other.
    std::thread feeder (
        [&]
        {
            // The tool may stop reading early (a refusal): a closed pipe ends the feeding.
            const auto* data = static_cast<const char*> (input.getData());
            for (size_t done = 0; done < input.getSize();)
            {
                const auto n = ::write (in[1], data + done, input.getSize() - done);
                // A failed write, such as EPIPE once the tool has closed stdin, stops the feeding;
                // SIGPIPE is ignored above.
                if (n <= 0)
                    break;
                done += (size_t)n;
            }
            ::close (in[1]);
        });
    RunResult result;
    char block[65536];
    // Reads until end of file. When stdout went to a file, no process holds out[1] any more, so
    // this loop ends at once and out stays empty.
    for (ssize_t n; (n = ::read (out[0], block, sizeof (block))) > 0;)
        result.out.append (block, (size_t)n);
    ::close (out[0]);
    // The thread is joined before the result is returned, because it captures in and input by
    // reference.
    feeder.join();
    int status = 0;
    ::waitpid (pid, &status, 0);
    // A child killed by a signal gives -1 here, and signal stays 0, unlike in waitForTrisep.
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.err = errPath.loadFileAsString().toStdString();
    errPath.deleteFile();
    return result;
}
} // namespace trisep::test
