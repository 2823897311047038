/*
 * Picks the separator class for a quality, with any quality other than high or best giving the
 * real-time pipelined one. The latency function repeats the same choice through static functions,
 * so both must change together when a quality is added.
 */
#include "separation/StemSeparator.h"

#include "separation/BestQualitySeparator.h"
#include "separation/HighQualitySeparator.h"
#include "separation/PipelinedSeparator.h"

namespace trisep
{
std::unique_ptr<StemSeparator> createStemSeparator (SeparatorQuality quality, bool useWorkerThread)
{
    if (quality == SeparatorQuality::high)
        return std::make_unique<HighQualitySeparator> (useWorkerThread);
    if (quality == SeparatorQuality::best)
        return std::make_unique<BestQualitySeparator> (useWorkerThread);
    return std::make_unique<PipelinedSeparator> (useWorkerThread);
}

int getStemSeparatorLatency (SeparatorQuality quality, double sampleRate)
{
    if (quality == SeparatorQuality::high)
        return HighQualitySeparator::getLatencyAt (sampleRate);
    if (quality == SeparatorQuality::best)
        return BestQualitySeparator::getLatencyAt (sampleRate);
    // The real-time latency is the processor's, since PipelinedSeparator::getLatency returns its
    // separator's.
    return TrisepProcessor::getLatencyAt (sampleRate);
}
} // namespace trisep
