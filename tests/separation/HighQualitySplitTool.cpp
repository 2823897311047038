// Splits raw float32 samples with an offline separator, for the tests written in Python.
// Usage: HighQualitySplitTool IN.f32 SAMPLE_RATE BLOCK_SIZE OUT_PREFIX [best]
// (best: BestQualitySeparator, else HighQualitySeparator)
// Writes OUT_PREFIX.sines.f32, .transients.f32 and .noise.f32. Block sizes below 1 feed the
// separator blocks of varying length drawn from a fixed seed, to exercise the streaming.

#include "separation/BestQualitySeparator.h"
#include "separation/HighQualitySeparator.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    // Four arguments, or five when the fifth is exactly "best"; any other form prints the usage
    // and exits with 2 before any file is opened.
    if (argc != 5 && !(argc == 6 && std::string (argv[5]) == "best"))
    {
        std::cerr
            << "usage: HighQualitySplitTool IN.f32 SAMPLE_RATE BLOCK_SIZE OUT_PREFIX [best]\n";
        return 2;
    }
    std::ifstream in (argv[1], std::ios::binary);
    // The whole file is read as bytes, and the input takes only as many floats as fit whole, so
    // any trailing bytes that cannot fill a float are dropped. The bytes are copied as they are,
    // in the machine's byte order.
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)),
                             std::istreambuf_iterator<char>());
    std::vector<float> input (bytes.size() / sizeof (float));
    std::copy (bytes.begin(), bytes.begin() + (long)(input.size() * sizeof (float)),
               reinterpret_cast<char*> (input.data()));
    const double sampleRate = std::atof (argv[2]);
    const int blockArg = std::atoi (argv[3]);
    // With a block size below 1, 3000 becomes the upper bound of the random lengths. It is also
    // the size of the stem buffers.
    const int maxBlock = blockArg >= 1 ? blockArg : 3000;

    std::unique_ptr<trisep::StemSeparator> owned;
    if (argc == 6)
        owned = std::make_unique<trisep::BestQualitySeparator>();
    else
        owned = std::make_unique<trisep::HighQualitySeparator>();
    auto& separator = *owned;
    // No call ever passes more than maxBlock samples, because both process and drain are limited
    // to it, so preparing with maxBlock is enough.
    separator.prepare (sampleRate, maxBlock);
    std::vector<float> s ((size_t)maxBlock), t ((size_t)maxBlock), z ((size_t)maxBlock);
    float* const stems[] = {s.data(), t.data(), z.data()};
    std::vector<float> sines, transients, noise;
    // Appends the first n samples of each stem buffer. n is what process or drain returned, which
    // can differ from the block length while the latency is being filled.
    auto keep = [&] (int n)
    {
        sines.insert (sines.end(), s.begin(), s.begin() + n);
        transients.insert (transients.end(), t.begin(), t.begin() + n);
        noise.insert (noise.end(), z.begin(), z.begin() + n);
    };

    // The fixed seed repeats the same sequence of random block lengths on every run.
    std::mt19937 random (7);
    std::uniform_int_distribution<int> length (1, maxBlock);
    size_t position = 0;
    while (position < input.size())
    {
        // The last block is cut to what is left of the input.
        const int n = (int)std::min<size_t> (
            blockArg >= 1 ? (size_t)maxBlock : (size_t)length (random), input.size() - position);
        keep (separator.process (input.data() + position, n, stems));
        position += (size_t)n;
    }
    // After endInput, drain hands out the samples still held back by the latency, until it returns
    // 0.
    separator.endInput();
    for (;;)
    {
        const int n = separator.drain (stems, blockArg >= 1 ? maxBlock : length (random));
        if (n == 0)
            break;
        keep (n);
    }
    // Every stem must come out exactly as long as the input; if not, the tool exits with 1 and
    // writes nothing.
    if (sines.size() != input.size())
    {
        std::cerr << "stems have " << sines.size() << " samples, the input " << input.size()
                  << "\n";
        return 1;
    }
    const std::string prefix = argv[4];
    // Each stem is written as raw float32 to OUT_PREFIX followed by its suffix.
    for (const auto& [name, data] :
         {std::pair{".sines.f32", &sines}, std::pair{".transients.f32", &transients},
          std::pair{".noise.f32", &noise}})
    {
        std::ofstream out (prefix + name, std::ios::binary);
        out.write (reinterpret_cast<const char*> (data->data()),
                   (std::streamsize) (data->size() * sizeof (float)));
    }
    std::cout << "latency " << separator.getLatency() << " memory " << separator.getMemoryBytes()
              << "\n";
    return 0;
}
