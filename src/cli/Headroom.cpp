#include "cli/Headroom.h"

#include <cmath>
#include <cstdlib>

namespace trisep
{
std::optional<Headroom> Headroom::parse (const std::string& text)
{
    if (text == "auto")
        return Headroom{true, 0.0};
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double db = std::strtod (text.c_str(), &end);
    // NaN fails both comparisons.
    if (end != text.c_str() + text.size() || !(db >= 0.0 && db <= maxDb))
        return std::nullopt;
    return Headroom{false, db};
}

double Headroom::reductionForPeak (double peak)
{
    if (!(peak > 1.0))
        return 0.0;
    // A hundredth of a dB above the exact figure is a factor of 0.9988: far more margin than
    // float rounding of the gain and the samples can eat.
    return std::ceil (20.0 * std::log10 (peak) * 100.0) / 100.0 + 0.01;
}

float Headroom::gainFor (double db)
{
    return (float)std::pow (10.0, -db / 20.0);
}
} // namespace trisep
