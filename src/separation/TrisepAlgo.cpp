#include "separation/TrisepAlgo.h"

#include "dsp/MemoryBytes.h"
#include "dsp/NumericHelpers.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trisep
{
void TrisepAlgo::prepare (int numBins, int newTimeLength, int newFreqLength)
{
    timeLength = std::max (newTimeLength, 1);
    timeMedians.prepare (numBins, timeLength);
    frequencyMedian.prepare (numBins, newFreqLength);
    P.assign ((size_t)numBins, 0.0f);
    H.assign ((size_t)numBins, 0.0f);
    reset();
}

void TrisepAlgo::reset() noexcept
{
    timeMedians.clear();
    primed = false;
}

void TrisepAlgo::resetToSilence() noexcept
{
    // Priming a history of L zero frames, and every zero frame after it, leaves this.
    timeMedians.fillWithZeros();
    primed = true;
}

void TrisepAlgo::computeTransientness (const FrameHistory<float>& history,
                                       std::vector<float>& R) noexcept
{
    const std::vector<float>& centre = history.item (history.size() / 2);
    P.resize (centre.size());
    frequencyMedian.process (centre.data(), (int)centre.size(), P.data());
    timeMedian (history, H);

    const size_t n = P.size();
    R.resize (n);
    size_t j = 0;
#if defined(__SSE2__)
    // The scalar loop's operations four bins at a time: the sum and quotient in float, the
    // test of the sum in double.
    const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffff));
    const __m128d tiny = _mm_set1_pd (1e-15);
    for (; j + 4 <= n; j += 4)
    {
        const __m128 p = _mm_loadu_ps (P.data() + j);
        const __m128 sum = _mm_add_ps (p, _mm_loadu_ps (H.data() + j));
        const __m128d lo = _mm_cmpgt_pd (_mm_and_pd (_mm_cvtps_pd (sum), magnitude), tiny);
        const __m128d hi =
            _mm_cmpgt_pd (_mm_and_pd (_mm_cvtps_pd (_mm_movehl_ps (sum, sum)), magnitude), tiny);
        const __m128 big =
            _mm_shuffle_ps (_mm_castpd_ps (lo), _mm_castpd_ps (hi), _MM_SHUFFLE (2, 0, 2, 0));
        _mm_storeu_ps (R.data() + j, _mm_and_ps (big, _mm_div_ps (p, sum)));
    }
#endif
    for (; j < n; ++j)
    {
        const float sum = P[j] + H[j];
        R[j] = std::abs ((double)sum) > 1e-15 ? P[j] / sum : 0.0f;
    }
}

void TrisepAlgo::timeMedian (const FrameHistory<float>& history, std::vector<float>& out) noexcept
{
    out.resize ((size_t)timeMedians.getNumMedians());

    // Priming adds the whole history oldest first; afterwards only the newest frame enters.
    const int firstFrame = primed ? history.size() - 1 : 0;
    for (int f = firstFrame; f < history.size(); ++f)
        timeMedians.add (history.item (f).data());
    primed = true;

    timeMedians.getMedians (out.data());
}

namespace
{
#if defined(__SSE2__)
// fastSin (dsp/NumericHelpers.h) with the same float operations in the same order, four lanes at
// a time.
inline __m128 fastSin4 (__m128 x) noexcept
{
    const __m128 x2 = _mm_mul_ps (x, x);
    __m128 num = _mm_add_ps (_mm_set1_ps (-52785432.0f), _mm_mul_ps (x2, _mm_set1_ps (479249.0f)));
    num = _mm_add_ps (_mm_set1_ps (1640635920.0f), _mm_mul_ps (x2, num));
    num = _mm_add_ps (_mm_set1_ps ((float)-11511339840LL), _mm_mul_ps (x2, num));
    num = _mm_mul_ps (_mm_xor_ps (x, _mm_set1_ps (-0.0f)), num);
    __m128 den = _mm_add_ps (_mm_set1_ps (3177720.0f), _mm_mul_ps (x2, _mm_set1_ps (18361.0f)));
    den = _mm_add_ps (_mm_set1_ps (277920720.0f), _mm_mul_ps (x2, den));
    den = _mm_add_ps (_mm_set1_ps ((float)11511339840LL), _mm_mul_ps (x2, den));
    return _mm_div_ps (num, den);
}

// 1 from g2 up, 0 below g1, the squared ramp in between (and for NaN, as the scalar form).
inline __m128 membership4 (__m128 x, __m128 g1, __m128 g2, __m128 slope) noexcept
{
    const __m128 s = fastSin4 (_mm_mul_ps (_mm_sub_ps (x, g1), slope));
    const __m128 ramp = _mm_mul_ps (s, s);
    const __m128 above = _mm_cmpge_ps (x, g2);
    const __m128 outside = _mm_or_ps (above, _mm_cmplt_ps (x, g1));
    const __m128 outsideValue = _mm_and_ps (above, _mm_set1_ps (1.0f));
    return _mm_or_ps (_mm_and_ps (outside, outsideValue), _mm_andnot_ps (outside, ramp));
}

// (float) (a - (double) x) per lane, as the scalar form rounds it.
inline __m128 oneMinusInDouble (__m128 x) noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    const __m128 lo = _mm_cvtpd_ps (_mm_sub_pd (one, _mm_cvtps_pd (x)));
    const __m128 hi = _mm_cvtpd_ps (_mm_sub_pd (one, _mm_cvtps_pd (_mm_movehl_ps (x, x))));
    return _mm_movelh_ps (lo, hi);
}

// (float) (1.0 - (double) s - (double) t) per lane.
inline __m128 noiseOf (__m128 s, __m128 t) noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    const __m128 lo =
        _mm_cvtpd_ps (_mm_sub_pd (_mm_sub_pd (one, _mm_cvtps_pd (s)), _mm_cvtps_pd (t)));
    const __m128 hi =
        _mm_cvtpd_ps (_mm_sub_pd (_mm_sub_pd (one, _mm_cvtps_pd (_mm_movehl_ps (s, s))),
                                  _mm_cvtps_pd (_mm_movehl_ps (t, t))));
    return _mm_movelh_ps (lo, hi);
}
#endif
} // namespace

void TrisepAlgo::computeMasks (const std::vector<float>& R, float g1, float g2,
                               std::vector<float>& sinesMask, std::vector<float>& transientsMask,
                               std::vector<float>& noiseMask)
{
    const float slope = (float)(3.141592654 / (2.0 * (double)(g2 - g1)));
    const auto membership = [g1, g2, slope] (float x)
    {
        if (x >= g2)
            return 1.0f;
        if (x < g1)
            return 0.0f;
        const float s = fastSin ((x - g1) * slope);
        return s * s;
    };

    const size_t n = R.size();
    sinesMask.resize (n);
    transientsMask.resize (n);
    noiseMask.resize (n);
    const float* const r = R.data();
    float* const sm = sinesMask.data();
    float* const tm = transientsMask.data();
    float* const nm = noiseMask.data();
    size_t j = 0;
#if defined(__SSE2__)
    // The same values as the scalar loop below, bit for bit, four bins at a time.
    const __m128 g1v = _mm_set1_ps (g1), g2v = _mm_set1_ps (g2), slopev = _mm_set1_ps (slope);
    if (g1 > 0.5f && g2 > 0.5f)
    {
        // With both thresholds above 1/2, whichever of R and 1 - R is at most 1/2 gets 0 (it is
        // below g1 and g2), so each bin needs the ramp of one of them only: of R from 1/2 up,
        // of 1 - R below. NaN takes the ramp on both sides, as the plain form does.
        const __m128 half = _mm_set1_ps (0.5f);
        for (; j + 4 <= n; j += 4)
        {
            const __m128 rv = _mm_loadu_ps (r + j);
            const __m128 low = _mm_cmplt_ps (rv, half);
            const __m128 high = _mm_cmpge_ps (rv, half);
            const __m128 u =
                _mm_or_ps (_mm_and_ps (low, oneMinusInDouble (rv)), _mm_andnot_ps (low, rv));
            const __m128 ramp = membership4 (u, g1v, g2v, slopev);
            _mm_storeu_ps (sm + j, _mm_andnot_ps (high, ramp));
            _mm_storeu_ps (tm + j, _mm_andnot_ps (low, ramp));
            // One of the two is +0 (or both are NaN), and subtracting +0 changes nothing.
            _mm_storeu_ps (nm + j, oneMinusInDouble (ramp));
        }
    }
    for (; j + 4 <= n; j += 4)
    {
        const __m128 rv = _mm_loadu_ps (r + j);
        const __m128 s = membership4 (oneMinusInDouble (rv), g1v, g2v, slopev);
        const __m128 t = membership4 (rv, g1v, g2v, slopev);
        _mm_storeu_ps (sm + j, s);
        _mm_storeu_ps (tm + j, t);
        _mm_storeu_ps (nm + j, noiseOf (s, t));
    }
#endif
    for (; j < n; ++j)
    {
        sm[j] = membership ((float)(1.0 - (double)r[j]));
        tm[j] = membership (r[j]);
        nm[j] = (float)(1.0 - (double)sm[j] - (double)tm[j]);
    }
}

std::size_t TrisepAlgo::getMemoryBytes() const noexcept
{
    return timeMedians.getMemoryBytes() + frequencyMedian.getMemoryBytes() + heapBytes (P) +
           heapBytes (H);
}
} // namespace trisep
