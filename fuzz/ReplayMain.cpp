// Runs a fuzz target once over files and folders of inputs, for builds without libFuzzer. A
// failing input aborts inside the target, exactly as it would under the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
std::vector<uint8_t> readAll (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}
} // namespace

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i)
    {
        const fs::path arg (argv[i]);
        if (fs::is_directory (arg))
        {
            for (const auto& entry : fs::directory_iterator (arg))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        }
        else if (fs::is_regular_file (arg))
        {
            files.push_back (arg);
        }
        else
        {
            std::fprintf (stderr, "replay: %s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    std::sort (files.begin(), files.end());

    if (files.empty())
    {
        std::fprintf (stderr, "replay: no inputs given\n");
        return 2;
    }

    for (const auto& file : files)
    {
        const auto bytes = readAll (file);
        LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
    }
    std::printf ("replay: %zu inputs ran without a failure\n", files.size());
    return 0;
}
