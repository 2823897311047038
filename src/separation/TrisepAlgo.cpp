#include "separation/TrisepAlgo.h"

#include "separation/BinScan.h"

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
    freqLength = std::max (newFreqLength, 1);
    timeMedians.prepare (numBins, timeLength);
    freqMedian.setWindowLength (freqLength);
    freqNetwork = MedianNetwork::forLength (freqLength);
    paddedBins.assign ((size_t)(std::max (numBins, 0) + 2 * (freqLength / 2) + 1), 0);
    laneMedians.assign ((size_t)(std::max (numBins, 0) + lanes), 0); // ceil(n / 8) steps of 8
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
    frequencyMedian (history.item (history.size() / 2), P);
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

void TrisepAlgo::frequencyMedian (const std::vector<float>& frame, std::vector<float>& out) noexcept
{
    const int n = (int)frame.size();
    out.resize ((size_t)n);
    const int h = freqLength / 2;
    const int k = freqLength;
    if ((size_t)(n + 2 * h + 1) > paddedBins.size())
    {
        frequencyMedianByHistogram (frame, out);
        return;
    }

    // The window of P[j] is F[j + h - K + 1] ... F[j + h], bins beyond the frame counting as 0;
    // F[i] sits at paddedBins[i + h]. Since K is 2h or 2h + 1 every window is full, and the
    // median is the value of rank K / 2, as in HistogramMedian.
    std::uint16_t* const z = paddedBins.data();
    std::fill_n (z, h, 0);
    HistogramMedian::binsOf (frame.data(), n, z + h);
    std::fill_n (z + n + h, h + 1, 0);
    if (n == 0)
        return;

    const std::uint16_t* window = z + (2 * h - k + 1);
    if (freqNetwork != nullptr)
    {
        // Window j starts at window + j: row i of the network is the run shifted by i.
        const std::uint16_t* rows[MedianNetwork::maxWindowLength];
        for (int i = 0; i < k; ++i)
            rows[i] = window + i;
        freqNetwork (rows, n, out.data());
        return;
    }

    const int r = k / 2;
    if (n >= lanes * minStepsPerLane)
    {
        frequencyMedianByLanes (window, n, out.data());
        return;
    }

    int m = 0, below = 0, equal = 0;
    startWindow (window, m, below, equal);
    out[0] = HistogramMedian::binCentre (m);
    for (int j = 1; j < n; ++j)
    {
        const int old = window[0];
        const int b = window[k];
        ++window;
        below += (b < m ? 1 : 0) - (old < m ? 1 : 0);
        equal += (b == m ? 1 : 0) - (old == m ? 1 : 0);

        BinScan::followRank (window, k, r, m, below, equal);
        out[(size_t)j] = HistogramMedian::binCentre (m);
    }
}

void TrisepAlgo::startWindow (const std::uint16_t* window, int& m, int& below, int& equal) noexcept
{
    const int k = freqLength;
    m = BinScan::valueOfRank (window, k, k / 2);
    below = BinScan::countBelow (window, k, m);
    equal = BinScan::countEqual (window, k, m);
}

namespace
{
#if defined(__SSE2__)
alignas (16) const std::uint16_t laneMask[8][8] = {
    {0xffff, 0, 0, 0, 0, 0, 0, 0}, {0, 0xffff, 0, 0, 0, 0, 0, 0}, {0, 0, 0xffff, 0, 0, 0, 0, 0},
    {0, 0, 0, 0xffff, 0, 0, 0, 0}, {0, 0, 0, 0, 0xffff, 0, 0, 0}, {0, 0, 0, 0, 0, 0xffff, 0, 0},
    {0, 0, 0, 0, 0, 0, 0xffff, 0}, {0, 0, 0, 0, 0, 0, 0, 0xffff}};
#endif
} // namespace

void TrisepAlgo::frequencyMedianByLanes (const std::uint16_t* window, int n, float* out) noexcept
{
    // The frame is cut into eight runs of windows, one per vector lane, each followed on its own
    // from a median found afresh. The last runs may overlap the one before: a window's median
    // does not depend on where its run started. A window whose median stays costs a few vector
    // operations, the branch on whether a median moves is taken once per eight windows, and
    // only the runs whose median moves are visited one by one.
    const int k = freqLength;
    const int r = k / 2;
    const int steps = (n + lanes - 1) / lanes;
    int start[lanes];
    alignas (16) std::uint16_t m[lanes], below[lanes], equal[lanes];
    for (int l = 0; l < lanes; ++l)
    {
        start[l] = std::min (l * steps, n - steps);
        int lm = 0, lb = 0, le = 0;
        startWindow (window + start[l], lm, lb, le);
        m[l] = (std::uint16_t)lm;
        below[l] = (std::uint16_t)lb;
        equal[l] = (std::uint16_t)le;
    }
    std::uint16_t* const medians = laneMedians.data(); // step-major: 8 lanes per step
    std::copy_n (m, lanes, medians);

    int t = 1;
#if defined(__SSE2__)
    const auto load = [] (const std::uint16_t* p)
    { return _mm_load_si128 (reinterpret_cast<const __m128i*> (p)); };
    const auto store = [] (std::uint16_t* p, __m128i v)
    { _mm_store_si128 (reinterpret_cast<__m128i*> (p), v); };
    const __m128i rv = _mm_set1_epi16 ((short)r);
    __m128i mv = load (m), bv = load (below), ev = load (equal);
    const std::uint16_t* w[lanes];
    for (int l = 0; l < lanes; ++l)
        w[l] = window + start[l];
    for (; t < steps; ++t)
    {
        // Leaving w[l][t - 1], entering w[l][t + k - 1]: counts stay far below 2^15.
        __m128i old = _mm_cvtsi32_si128 (w[0][t - 1]);
        __m128i b = _mm_cvtsi32_si128 (w[0][t + k - 1]);
        old = _mm_insert_epi16 (old, w[1][t - 1], 1);
        b = _mm_insert_epi16 (b, w[1][t + k - 1], 1);
        old = _mm_insert_epi16 (old, w[2][t - 1], 2);
        b = _mm_insert_epi16 (b, w[2][t + k - 1], 2);
        old = _mm_insert_epi16 (old, w[3][t - 1], 3);
        b = _mm_insert_epi16 (b, w[3][t + k - 1], 3);
        old = _mm_insert_epi16 (old, w[4][t - 1], 4);
        b = _mm_insert_epi16 (b, w[4][t + k - 1], 4);
        old = _mm_insert_epi16 (old, w[5][t - 1], 5);
        b = _mm_insert_epi16 (b, w[5][t + k - 1], 5);
        old = _mm_insert_epi16 (old, w[6][t - 1], 6);
        b = _mm_insert_epi16 (b, w[6][t + k - 1], 6);
        old = _mm_insert_epi16 (old, w[7][t - 1], 7);
        b = _mm_insert_epi16 (b, w[7][t + k - 1], 7);
        // A true compare is -1: subtracting it counts one.
        bv = _mm_add_epi16 (_mm_sub_epi16 (bv, _mm_cmplt_epi16 (b, mv)), _mm_cmplt_epi16 (old, mv));
        ev = _mm_add_epi16 (_mm_sub_epi16 (ev, _mm_cmpeq_epi16 (b, mv)), _mm_cmpeq_epi16 (old, mv));
        const __m128i stays = _mm_andnot_si128 (_mm_cmpgt_epi16 (bv, rv),
                                                _mm_cmpgt_epi16 (_mm_add_epi16 (bv, ev), rv));
        auto moving = (unsigned)(~_mm_movemask_epi8 (stays) & 0x5555);
        if (moving != 0)
        {
            store (m, mv);
            store (below, bv);
            store (equal, ev);
            do
            {
                const int l = __builtin_ctz (moving) / 2;
                moving &= moving - 1;
                int lm = m[l], lb = below[l], le = equal[l];
                BinScan::followRank (w[l] + t, k, r, lm, lb, le);
                // Into the registers directly: a vector load of values just stored one by one
                // would wait for the stores.
                const __m128i lane = load (laneMask[l]);
                mv = _mm_or_si128 (_mm_andnot_si128 (lane, mv),
                                   _mm_and_si128 (lane, _mm_set1_epi16 ((short)lm)));
                bv = _mm_or_si128 (_mm_andnot_si128 (lane, bv),
                                   _mm_and_si128 (lane, _mm_set1_epi16 ((short)lb)));
                ev = _mm_or_si128 (_mm_andnot_si128 (lane, ev),
                                   _mm_and_si128 (lane, _mm_set1_epi16 ((short)le)));
            } while (moving != 0);
        }
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (medians + (size_t)t * lanes), mv);
    }
    store (m, mv);
    store (below, bv);
    store (equal, ev);
#endif
    for (; t < steps; ++t)
        for (int l = 0; l < lanes; ++l)
        {
            const std::uint16_t* wl = window + start[l] + t;
            int lm = m[l], lb = below[l], le = equal[l];
            const int old = wl[-1];
            const int b = wl[k - 1];
            lb += (b < lm ? 1 : 0) - (old < lm ? 1 : 0);
            le += (b == lm ? 1 : 0) - (old == lm ? 1 : 0);
            BinScan::followRank (wl, k, r, lm, lb, le);
            m[l] = (std::uint16_t)lm;
            below[l] = (std::uint16_t)lb;
            equal[l] = (std::uint16_t)le;
            medians[(size_t)t * lanes + (size_t)l] = m[l];
        }

    for (int l = 0; l < lanes; ++l)
        for (int i = 0; i < steps; ++i)
            out[start[l] + i] = HistogramMedian::binCentre (medians[(size_t)i * lanes + (size_t)l]);
}

void TrisepAlgo::frequencyMedianByHistogram (const std::vector<float>& frame,
                                             std::vector<float>& out) noexcept
{
    const int n = (int)frame.size();
    freqMedian.clear();

    const int h = freqLength / 2;
    const auto binAt = [&frame, n] (int k)
    { return k >= 0 && k < n ? HistogramMedian::binOf (frame[(size_t)k]) : 0; };

    for (int k = -h; k < h; ++k)
        freqMedian.addBin (binAt (k));
    for (int j = 0; j < n; ++j)
    {
        freqMedian.addBin (binAt (j + h));
        out[(size_t)j] = freqMedian.getMedian();
    }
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
} // namespace trisep
