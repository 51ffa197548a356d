#include "app/acquisition/TraceMeasurements.h"

#include "app/acquisition/MeasurementResults.h"
#include "app/acquisition/ScopeState.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float& result(float* results, MeasurementKind kind)
{
    return results[static_cast<int>(kind)];
}

// Time per division at an index of the device's table, clamped into it.
float timeAt(const DeviceInfo& info, int32_t index)
{
    return readClampedTable(info.timePerDivisionTable, index);
}

// Samples per frame stretched by how much faster the displayed timebase runs than one whole frame.
float interpolationRatio(const DeviceInfo& info, float timePerDivision)
{
    if (info.fullFrameTimebaseIndex < 0) {
        return 1.0f;
    }
    return timePerDivision / timeAt(info, info.fullFrameTimebaseIndex);
}

// A sample interval that cannot be known (an empty table, a zero frame length) gives NaN times, never infinite ones.
float sampleInterval(float span, float samples)
{
    const float dt = span / samples;
    return std::isfinite(dt) ? dt : kNaN;
}

// Smallest and largest sample as a running std::min / std::max from the first sample gives them, bit for bit.
// Running extremes in several lanes take the samples in any order: NaN samples are skipped as the running form
// skips them (a NaN first sample sticks in every lane). Only +0 and -0 compare equal with different bits; the
// running form keeps the first zero it meets, so a zero extreme is taken from the first zero sample.
template <typename At> void findExtremes(At at, const float* contiguous, size_t count, float& minimum, float& maximum)
{
    size_t i = 1;
#if defined(__SSE2__)
    if (contiguous != nullptr && count >= 9) {
        // minps(v, m) is v < m ? v : m and maxps(v, m) is v > m ? v : m: the running forms' choices.
        __m128 low0 = _mm_set1_ps(at(0));
        __m128 low1 = low0;
        __m128 high0 = low0;
        __m128 high1 = low0;
        for (; i + 8 <= count; i += 8) {
            const __m128 a = _mm_loadu_ps(contiguous + i);
            const __m128 b = _mm_loadu_ps(contiguous + i + 4);
            low0 = _mm_min_ps(a, low0);
            low1 = _mm_min_ps(b, low1);
            high0 = _mm_max_ps(a, high0);
            high1 = _mm_max_ps(b, high1);
        }
        float lows[8];
        float highs[8];
        _mm_storeu_ps(lows, low0);
        _mm_storeu_ps(lows + 4, low1);
        _mm_storeu_ps(highs, high0);
        _mm_storeu_ps(highs + 4, high1);
        minimum = lows[0];
        maximum = highs[0];
        for (size_t lane = 1; lane < 8; ++lane) {
            minimum = std::min(minimum, lows[lane]);
            maximum = std::max(maximum, highs[lane]);
        }
    } else
#endif
    {
        (void)contiguous;
        minimum = at(0);
        maximum = at(0);
    }
    for (; i < count; ++i) {
        minimum = std::min(minimum, at(i));
        maximum = std::max(maximum, at(i));
    }
    if (minimum == 0.0f || maximum == 0.0f) {
        for (size_t k = 0; k < count; ++k) {
            if (at(k) == 0.0f) {
                minimum = minimum == 0.0f ? at(k) : minimum;
                maximum = maximum == 0.0f ? at(k) : maximum;
                break;
            }
        }
    }
}

#if !defined(__SSE2__)
// The value, hidden from the optimiser: arithmetic on it stays arithmetic instead of becoming a branch that a
// wave crossing at random samples would mispredict.
size_t opaque(size_t value)
{
    asm("" : "+r"(value));
    return value;
}
#endif

// The running state of the cycle sweep between blocks of samples: the plain sums from the first sample and the
// sums of the open cycle (each as sample sum, square sum), the side of the last sample and whether the open
// cycle has had its first half.
struct CycleSweepState
{
    float plain[2];
    float cycle[2];
    bool previousBelow;
    bool halfCycle;
};

// Samples swept between two passes over the cycles closed among them.
constexpr size_t kCycleBlock = 256;

// What a sweep over a block of samples leaves for the pass over its closed cycles: per sample, the open cycles'
// sums after it (sum and square sum of one channel in lanes 0 and 1, of a second one in lanes 2 and 3) and the
// lanes whose cycle it closes (bit n for lane n). Storing every sample's sums at its own place keeps the sweep
// free of counters that each store would wait for.
struct SweptBlock
{
    alignas(16) float sums[4 * kCycleBlock];
    uint8_t closes[kCycleBlock];
};

// Sweeps samples [begin, end) from the state, at most kCycleBlock of them. Each sum is added in sample order in
// single precision, exactly as a float variable would be. The bookkeeping is arithmetic on masks, never a
// branch: a wave near the sampling rate crosses mid at nearly every sample, in no predictable pattern.
template <typename At>
void sweepCycles(At at, size_t begin, size_t end, float mid, CycleSweepState& state, SweptBlock& block)
{
#if defined(__SSE2__)
    // Lanes 0 and 1 carry a sum and its square sum; lanes 2 and 3 repeat them. Every step of the open cycle's
    // chain stays in one register: an add and a mask.
    __m128 plain = _mm_setr_ps(state.plain[0], state.plain[1], 0.0f, 0.0f);
    __m128 cycle = _mm_setr_ps(state.cycle[0], state.cycle[1], 0.0f, 0.0f);
    const __m128 allOnes = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128 midLanes = _mm_set1_ps(mid);
    __m128 previousBelow = state.previousBelow ? allOnes : _mm_setzero_ps();
    __m128 halfCycle = state.halfCycle ? allOnes : _mm_setzero_ps();
    for (size_t i = begin; i < end; ++i) {
        const __m128 v = _mm_set1_ps(at(i));
        const __m128 terms = _mm_unpacklo_ps(v, _mm_mul_ps(v, v));
        plain = _mm_add_ps(plain, terms);
        cycle = _mm_add_ps(cycle, terms);
        const __m128 below = _mm_cmple_ps(v, midLanes);
        const __m128 crossing = _mm_xor_ps(below, previousBelow);
        previousBelow = below;
        const __m128 closes = _mm_and_ps(crossing, halfCycle);
        halfCycle = _mm_xor_ps(halfCycle, crossing);
        _mm_store_ps(block.sums + 4 * (i - begin), cycle);
        block.closes[i - begin] = static_cast<uint8_t>(_mm_movemask_ps(closes));
        cycle = _mm_andnot_ps(closes, cycle);
    }
    float lanes[4];
    _mm_storeu_ps(lanes, plain);
    state.plain[0] = lanes[0];
    state.plain[1] = lanes[1];
    _mm_storeu_ps(lanes, cycle);
    state.cycle[0] = lanes[0];
    state.cycle[1] = lanes[1];
    state.previousBelow = _mm_movemask_ps(previousBelow) != 0;
    state.halfCycle = _mm_movemask_ps(halfCycle) != 0;
#else
    bool previousBelow = state.previousBelow;
    size_t halfCycle = state.halfCycle ? 1 : 0;
    for (size_t i = begin; i < end; ++i) {
        const float v = at(i);
        const float square = v * v;
        state.plain[0] += v;
        state.plain[1] += square;
        state.cycle[0] += v;
        state.cycle[1] += square;
        const bool below = v <= mid;
        const size_t crossing = below != previousBelow ? 1 : 0;
        previousBelow = below;
        const size_t closes = opaque(crossing & halfCycle);
        halfCycle ^= crossing;
        block.sums[4 * (i - begin)] = state.cycle[0];
        block.sums[4 * (i - begin) + 1] = state.cycle[1];
        block.closes[i - begin] = static_cast<uint8_t>(closes);
        const uint32_t keep = static_cast<uint32_t>(closes) - 1u;
        state.cycle[0] = std::bit_cast<float>(std::bit_cast<uint32_t>(state.cycle[0]) & keep);
        state.cycle[1] = std::bit_cast<float>(std::bit_cast<uint32_t>(state.cycle[1]) & keep);
    }
    state.previousBelow = previousBelow;
    state.halfCycle = halfCycle != 0;
#endif
}

// What the sweeps over a sequence find; writeResults turns it into the 15 values.
struct Sweep
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    float amplitude = 0.0f;
    float sum = 0.0f;
    float sumOfSquares = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
    float mid = 0.0f;
    bool riseEnded = false;
    size_t riseStart = 0;
    size_t riseEnd = 0;
    bool fallEnded = false;
    size_t fallStart = 0;
    size_t fallEnd = 0;
    size_t firstCrossing = 0;
    size_t firstClosing = 0;
    size_t cycles = 0;
    float cycleMeanTotal = 0.0f;
    float cycleRmsTotal = 0.0f;
    bool dutyEnded = false;
    size_t dutyTotal = 0;
    size_t dutyHigh = 0;
};

// Every statistic in one sample-by-sample walk: the definition, and the way for sequences with NaN or infinite
// samples, whose comparisons the branch-free sweep does not follow.
template <typename At> void walkStatistics(At at, size_t count, Sweep& s)
{
    const float low = s.low;
    const float high = s.high;
    const float mid = s.mid;
    float sum = at(0);
    float sumOfSquares = at(0) * at(0);
    bool riseStarted = false;
    bool fallStarted = false;
    float cycleSum = 0.0f;
    float cycleSumOfSquares = 0.0f;
    size_t cycleCount = 0;
    bool crossingSeen = false;
    bool halfCycle = false;
    bool dutyStarted = false;

    for (size_t i = 1; i < count; ++i) {
        const float previous = at(i - 1);
        const float v = at(i);
        sum += v;
        sumOfSquares += v * v;

        if (!riseStarted) {
            if (previous < low && low <= v) {
                riseStarted = true;
                s.riseStart = i;
            }
        } else if (!s.riseEnded && v >= high) {
            s.riseEnded = true;
            s.riseEnd = i;
        }

        if (!fallStarted) {
            if (previous > high && high >= v) {
                fallStarted = true;
                s.fallStart = i;
            }
        } else if (!s.fallEnded && v <= low) {
            s.fallEnded = true;
            s.fallEnd = i;
        }

        cycleSum += v;
        cycleSumOfSquares += v * v;
        ++cycleCount;

        const bool crossing = (v <= mid) != (previous <= mid);
        if (crossing) {
            if (!crossingSeen) {
                // The first crossing starts the first cycle and belongs to none.
                crossingSeen = true;
                s.firstCrossing = i;
                cycleSum = 0.0f;
                cycleSumOfSquares = 0.0f;
                cycleCount = 0;
            } else if (halfCycle) {
                const float n = static_cast<float>(cycleCount);
                s.cycleMeanTotal += cycleSum / n;
                s.cycleRmsTotal += std::sqrt(cycleSumOfSquares / n);
                if (s.cycles == 0) {
                    s.firstClosing = i;
                }
                ++s.cycles;
                cycleSum = 0.0f;
                cycleSumOfSquares = 0.0f;
                cycleCount = 0;
                halfCycle = false;
            } else {
                halfCycle = true;
            }
        }

        // Duty: from the first rising mid crossing to the next one, which is not counted.
        if (!dutyStarted) {
            if (crossing && v > mid) {
                dutyStarted = true;
            }
        } else if (!s.dutyEnded && previous <= mid && mid < v) {
            s.dutyEnded = true;
        }
        if (dutyStarted && !s.dutyEnded) {
            ++s.dutyTotal;
            if (v > mid) {
                ++s.dutyHigh;
            }
        }
    }
    s.sum = sum;
    s.sumOfSquares = sumOfSquares;
}

// The same statistics for a sequence of finite samples, where "above mid" is "not at or below mid". The sums
// must be added in sample order, so the sweep is bound by their chains of additions; the cycle bookkeeping runs
// beside them without branches (a wave near the sampling rate crosses mid at almost every sample), and the edges
// and the duty cycle, which only need their first occurrences, are found by short searches afterwards. A sweep
// is started, continued over ranges of samples (alone or beside another channel's) and finished.
struct FiniteSweep
{
    CycleSweepState state{};
    // The next sample to sweep, and the sample that started the open cycle.
    size_t next = 0;
    size_t lastStart = 0;
    // Whether mid has been crossed: the first crossing starts the first cycle and closes none.
    bool crossed = false;
};

// Before the first crossing only the plain sums count. The sweep takes the first crossing as the closing of a
// cycle that is then dropped, so both the waves that cross at once and those that never do run in one loop.
template <typename At> void startSweep(At at, const Sweep& s, FiniteSweep& sweep)
{
    sweep.state = CycleSweepState{{at(0), at(0) * at(0)}, {0.0f, 0.0f}, at(0) <= s.mid, true};
    sweep.next = 1;
}

// The closed cycles of one channel in one block of samples, in order.
struct ClosedCycles
{
    float sums[kCycleBlock];
    float squares[kCycleBlock];
    size_t at[kCycleBlock];
};

// Gathers the cycles of the channel in lanes lane and lane + 1 that closed among the count samples of a block
// whose first sample is begin; returns how many.
size_t collectClosed(const SweptBlock& block, size_t begin, size_t count, size_t lane, ClosedCycles& closed)
{
    const uint8_t bit = static_cast<uint8_t>(1u << lane);
    size_t found = 0;
    auto take = [&](size_t k) {
        closed.sums[found] = block.sums[4 * k + lane];
        closed.squares[found] = block.sums[4 * k + lane + 1];
        closed.at[found] = begin + k;
        ++found;
    };
    size_t k = 0;
#if defined(__SSE2__)
    // Sixteen samples' flags at a time: a wave that seldom crosses mid passes over most of them at once.
    const __m128i bits = _mm_set1_epi8(static_cast<char>(bit));
    for (; k + 16 <= count; k += 16) {
        const __m128i flags = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block.closes + k)), bits);
        unsigned set = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(flags, bits)));
        while (set != 0) {
            take(k + static_cast<size_t>(std::countr_zero(set)));
            set &= set - 1;
        }
    }
#endif
    for (; k < count; ++k) {
        if ((block.closes[k] & bit) != 0) {
            take(k);
        }
    }
    return found;
}

// Adds the means and RMS values of the closed cycles to the cycle totals in cycle order; the first closing of a
// sweep is its first crossing. The divisions and roots are independent of each other and done a pair of cycles
// at a time; only the two totals are chains.
void addCycleTerms(const ClosedCycles& cycles, size_t closed, FiniteSweep& sweep, Sweep& s);

// The same for one cycle closed at sample at, as soon as the sweep from crossing to crossing closes it: its
// division and root then run beside the chain of sums instead of after it.
inline void takeClosedCycle(float sum, float square, size_t at, FiniteSweep& sweep, Sweep& s)
{
    if (!sweep.crossed) {
        sweep.crossed = true;
        s.firstCrossing = at;
        sweep.lastStart = at;
        return;
    }
    if (s.cycles == 0) {
        s.firstClosing = at;
    }
    const float n = static_cast<float>(at - sweep.lastStart);
    sweep.lastStart = at;
    s.cycleMeanTotal += sum / n;
    s.cycleRmsTotal += std::sqrt(square / n);
    ++s.cycles;
}

#if defined(__SSE2__)
// A block crossing mid at fewer than one sample in this many is swept a cycle at a time: the sums of a cycle run
// as plain additions, and its closing is taken once at its end instead of a mask at every sample. So is a block
// of one channel that crosses more often but at a regular spacing (a wave near the sampling rate without noise):
// the branches between crossings then follow a pattern that the processor predicts, and only the irregular
// crossings count against that share.
constexpr size_t kSegmentedSweepSpacing = 8;

// The crossings of a block of samples, as bits: bit k of word k / 64 stands for sample begin + k.
struct CrossingBits
{
    uint64_t words[kCycleBlock / 64];
    size_t count;
};

// The set bits of a word, without a call into the compiler's library where the processor's own count is not
// assumed.
inline size_t bitCount(uint64_t bits)
{
    bits -= bits >> 1 & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<size_t>(bits * 0x0101010101010101u >> 56);
}

// The samples i in [begin, end) of contiguous samples (begin ≥ 1, at most kCycleBlock of them) on the other side
// of mid than sample i - 1, from word fromWord on: the words before it stay as an earlier call left them.
void findCrossings(const float* samples, size_t begin, size_t end, float mid, CrossingBits& bits, size_t fromWord = 0)
{
    const __m128 mids = _mm_set1_ps(mid);
    auto belowMask = [&](size_t i) {
        return static_cast<uint64_t>(_mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(samples + i), mids)));
    };
    const size_t count = end - begin;
    if (fromWord == 0) {
        bits.count = 0;
    }
    // Whether the sample before the word's first is at or below mid.
    uint64_t belowBefore = samples[begin + fromWord * 64 - 1] <= mid ? 1 : 0;
    for (size_t word = fromWord; word * 64 < kCycleBlock; ++word) {
        const size_t first = word * 64;
        const size_t last = std::min(count, first + 64);
        uint64_t below = 0;
        size_t k = first;
        for (; k + 16 <= last; k += 16) {
            const size_t i = begin + k;
            const uint64_t sixteen =
                belowMask(i) | belowMask(i + 4) << 4 | belowMask(i + 8) << 8 | belowMask(i + 12) << 12;
            below |= sixteen << (k - first);
        }
        for (; k + 4 <= last; k += 4) {
            below |= belowMask(begin + k) << (k - first);
        }
        for (; k < last; ++k) {
            below |= static_cast<uint64_t>(samples[begin + k] <= mid ? 1 : 0) << (k - first);
        }
        // Sample k crosses when it lies on the other side of mid than sample k - 1.
        const uint64_t valid =
            last - first == 64 ? ~uint64_t{0} : (uint64_t{1} << (last > first ? last - first : 0)) - 1;
        const uint64_t set = (below ^ (below << 1 | belowBefore)) & valid;
        belowBefore = last > first ? below >> (last - first - 1) & 1 : belowBefore;
        bits.words[word] = set;
        bits.count += bitCount(set);
    }
}

// The crossings of a block of count samples that do not repeat the crossing one period before, the period being
// twice the mean distance between its crossings: none for a wave whose crossings come alternately two and four
// samples apart, a few for one whose spacing slips now and then, most for noise.
size_t irregularCrossings(const CrossingBits& bits, size_t count)
{
    constexpr size_t kWords = kCycleBlock / 64;
    if (bits.count < 3) {
        return 0;
    }
    size_t first = 0;
    size_t last = 0;
    for (size_t word = 0; word < kWords; ++word) {
        if (bits.words[word] != 0) {
            first = word * 64 + static_cast<size_t>(std::countr_zero(bits.words[word]));
            break;
        }
    }
    for (size_t word = kWords; word-- > 0;) {
        if (bits.words[word] != 0) {
            last = word * 64 + 63 - static_cast<size_t>(std::countl_zero(bits.words[word]));
            break;
        }
    }
    const size_t period = std::max<size_t>(1, (4 * (last - first) + bits.count - 1) / (2 * (bits.count - 1)));
    const size_t from = first + period;
    // Bits of the crossings a period before, word by word.
    auto before = [&](size_t word) -> uint64_t {
        const size_t shift = period % 64;
        const ptrdiff_t source = static_cast<ptrdiff_t>(word) - static_cast<ptrdiff_t>(period / 64);
        const uint64_t high = source >= 0 ? bits.words[source] : 0;
        const uint64_t low = source >= 1 ? bits.words[source - 1] : 0;
        return shift == 0 ? high : high << shift | low >> (64 - shift);
    };
    size_t differing = 0;
    for (size_t word = from / 64; word * 64 < count; ++word) {
        uint64_t range = ~uint64_t{0};
        if (word == from / 64) {
            range &= ~uint64_t{0} << (from % 64);
        }
        if (count - word * 64 < 64) {
            range &= (uint64_t{1} << (count - word * 64)) - 1;
        }
        differing += bitCount((bits.words[word] ^ before(word)) & range);
    }
    // A crossing out of step differs from the one a period before, and from the one a period after.
    return differing / 2;
}

// Whether a block of count samples of one channel, with these crossings, is swept from crossing to crossing.
bool sweptFromCrossingToCrossing(const CrossingBits& bits, size_t count)
{
    const size_t share = count / kSegmentedSweepSpacing;
    return bits.count <= share || irregularCrossings(bits, count) <= share + 4;
}

// Calls visit(offset) for the crossings of a block, in order, offsets counted from its first sample.
template <typename Visit> void forEachCrossing(const CrossingBits& bits, Visit visit)
{
    for (size_t word = 0; word < kCycleBlock / 64; ++word) {
        for (uint64_t set = bits.words[word]; set != 0; set &= set - 1) {
            visit(word * 64 + static_cast<size_t>(std::countr_zero(set)));
        }
    }
}

// A sample's terms as the sweeps add them: lanes 0 to 3 are the sample, its square, the sample, its square.
inline __m128 sampleTerms(float value)
{
    const __m128 v = _mm_set1_ps(value);
    return _mm_unpacklo_ps(v, _mm_mul_ps(v, v));
}
#endif

// Sweeps one channel up to sample end. Over contiguous samples, blocks that seldom cross mid are swept cycle by
// cycle, with the same additions in the same order as the sample-by-sample sweep.
template <typename At> void continueSweep(At at, const float* contiguous, size_t end, Sweep& s, FiniteSweep& sweep)
{
    SweptBlock block;
    ClosedCycles closed;
    while (sweep.next < end) {
        const size_t begin = sweep.next;
        const size_t stop = std::min(end, begin + kCycleBlock);
        sweep.next = stop;
#if defined(__SSE2__)
        if (contiguous != nullptr) {
            // The block's first 64 samples tell noise, which is swept sample by sample, before the rest is looked at.
            CrossingBits crossings;
            const size_t probe = std::min(stop, begin + 64);
            findCrossings(contiguous, begin, probe, s.mid, crossings);
            bool segmented = sweptFromCrossingToCrossing(crossings, probe - begin);
            if (segmented && probe < stop) {
                findCrossings(contiguous, begin, stop, s.mid, crossings, 1);
                segmented = sweptFromCrossingToCrossing(crossings, stop - begin);
            }
            if (segmented) {
                CycleSweepState& state = sweep.state;
                // Lanes 0 and 1 the plain sums, lanes 2 and 3 those of the open cycle.
                __m128 sums = _mm_setr_ps(state.plain[0], state.plain[1], state.cycle[0], state.cycle[1]);
                const __m128 keepPlain = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
                bool halfCycle = state.halfCycle;
                size_t i = begin;
                forEachCrossing(crossings, [&](size_t offset) {
                    const size_t crossing = begin + offset;
                    for (; i <= crossing; ++i) {
                        sums = _mm_add_ps(sums, sampleTerms(contiguous[i]));
                    }
                    if (halfCycle) {
                        float lanes[4];
                        _mm_storeu_ps(lanes, sums);
                        takeClosedCycle(lanes[2], lanes[3], crossing, sweep, s);
                        sums = _mm_and_ps(sums, keepPlain);
                    }
                    halfCycle = !halfCycle;
                });
                for (; i < stop; ++i) {
                    sums = _mm_add_ps(sums, sampleTerms(contiguous[i]));
                }
                float lanes[4];
                _mm_storeu_ps(lanes, sums);
                state = CycleSweepState{
                    {lanes[0], lanes[1]}, {lanes[2], lanes[3]}, contiguous[stop - 1] <= s.mid, halfCycle};
                continue;
            }
        }
#endif
        sweepCycles(at, begin, stop, s.mid, sweep.state, block);
        addCycleTerms(closed, collectClosed(block, begin, stop - begin, 0, closed), sweep, s);
    }
}

// Sweeps two channels, both at the same next sample, up to sample end. Each channel's lanes do the arithmetic of
// sweepCycles in the same order, so its sums and closings are the same bits; the two chains of additions run
// side by side instead of one after the other. Blocks where both seldom cross mid are swept from crossing to
// crossing.
void continueSweepPair(const float* a, const float* b, size_t end, Sweep& sa, Sweep& sb, FiniteSweep& sweepA,
                       FiniteSweep& sweepB)
{
#if defined(__SSE2__)
    SweptBlock block;
    ClosedCycles closed;
    auto mask = [](bool set) { return set ? -1 : 0; };
    // Lanes 0 and 1 carry channel A's sum and square sum, lanes 2 and 3 channel B's.
    __m128 plain =
        _mm_setr_ps(sweepA.state.plain[0], sweepA.state.plain[1], sweepB.state.plain[0], sweepB.state.plain[1]);
    __m128 cycle =
        _mm_setr_ps(sweepA.state.cycle[0], sweepA.state.cycle[1], sweepB.state.cycle[0], sweepB.state.cycle[1]);
    const __m128 mids = _mm_setr_ps(sa.mid, sa.mid, sb.mid, sb.mid);
    const int belowA = mask(sweepA.state.previousBelow);
    const int belowB = mask(sweepB.state.previousBelow);
    const int halfA = mask(sweepA.state.halfCycle);
    const int halfB = mask(sweepB.state.halfCycle);
    __m128 previousBelow = _mm_castsi128_ps(_mm_setr_epi32(belowA, belowA, belowB, belowB));
    __m128 halfCycle = _mm_castsi128_ps(_mm_setr_epi32(halfA, halfA, halfB, halfB));
    const __m128 keepB = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1));
    const __m128 keepA = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
    size_t i = sweepA.next;
    while (i < end) {
        const size_t begin = i;
        const size_t stop = std::min(end, begin + kCycleBlock);
        // Both channels' crossings together within the share of a sweep from crossing to crossing.
        CrossingBits crossingsA;
        CrossingBits crossingsB;
        findCrossings(a, begin, stop, sa.mid, crossingsA);
        findCrossings(b, begin, stop, sb.mid, crossingsB);
        if (crossingsA.count + crossingsB.count <= (stop - begin) / kSegmentedSweepSpacing) {
            bool halfCycleA = (_mm_movemask_ps(halfCycle) & 1) != 0;
            bool halfCycleB = (_mm_movemask_ps(halfCycle) & 4) != 0;
            auto addUpTo = [&](size_t last) {
                for (; i <= last; ++i) {
                    const __m128 values = _mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i));
                    const __m128 terms = _mm_unpacklo_ps(values, _mm_mul_ps(values, values));
                    plain = _mm_add_ps(plain, terms);
                    cycle = _mm_add_ps(cycle, terms);
                }
            };
            // The samples where either channel crosses, in order.
            CrossingBits either = crossingsA;
            for (size_t word = 0; word < kCycleBlock / 64; ++word) {
                either.words[word] |= crossingsB.words[word];
            }
            forEachCrossing(either, [&](size_t offset) {
                const size_t crossing = begin + offset;
                const uint64_t bit = uint64_t{1} << (offset % 64);
                addUpTo(crossing);
                float lanes[4];
                _mm_storeu_ps(lanes, cycle);
                __m128 keep = _mm_castsi128_ps(_mm_set1_epi32(-1));
                if ((crossingsA.words[offset / 64] & bit) != 0) {
                    if (halfCycleA) {
                        takeClosedCycle(lanes[0], lanes[1], crossing, sweepA, sa);
                        keep = _mm_and_ps(keep, keepB);
                    }
                    halfCycleA = !halfCycleA;
                }
                if ((crossingsB.words[offset / 64] & bit) != 0) {
                    if (halfCycleB) {
                        takeClosedCycle(lanes[2], lanes[3], crossing, sweepB, sb);
                        keep = _mm_and_ps(keep, keepA);
                    }
                    halfCycleB = !halfCycleB;
                }
                cycle = _mm_and_ps(cycle, keep);
            });
            addUpTo(stop - 1);
            const int lastBelowA = mask(a[stop - 1] <= sa.mid);
            const int lastBelowB = mask(b[stop - 1] <= sb.mid);
            previousBelow = _mm_castsi128_ps(_mm_setr_epi32(lastBelowA, lastBelowA, lastBelowB, lastBelowB));
            halfCycle = _mm_castsi128_ps(
                _mm_setr_epi32(mask(halfCycleA), mask(halfCycleA), mask(halfCycleB), mask(halfCycleB)));
            continue;
        }
        for (; i < stop; ++i) {
            const __m128 values = _mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i));
            const __m128 terms = _mm_unpacklo_ps(values, _mm_mul_ps(values, values));
            plain = _mm_add_ps(plain, terms);
            cycle = _mm_add_ps(cycle, terms);
            const __m128 below = _mm_cmple_ps(_mm_unpacklo_ps(values, values), mids);
            const __m128 crossing = _mm_xor_ps(below, previousBelow);
            previousBelow = below;
            const __m128 closing = _mm_and_ps(crossing, halfCycle);
            halfCycle = _mm_xor_ps(halfCycle, crossing);
            _mm_store_ps(block.sums + 4 * (i - begin), cycle);
            block.closes[i - begin] = static_cast<uint8_t>(_mm_movemask_ps(closing));
            cycle = _mm_andnot_ps(closing, cycle);
        }
        addCycleTerms(closed, collectClosed(block, begin, stop - begin, 0, closed), sweepA, sa);
        addCycleTerms(closed, collectClosed(block, begin, stop - begin, 2, closed), sweepB, sb);
    }
    float lanes[4];
    _mm_storeu_ps(lanes, plain);
    sweepA.state.plain[0] = lanes[0];
    sweepA.state.plain[1] = lanes[1];
    sweepB.state.plain[0] = lanes[2];
    sweepB.state.plain[1] = lanes[3];
    _mm_storeu_ps(lanes, cycle);
    sweepA.state.cycle[0] = lanes[0];
    sweepA.state.cycle[1] = lanes[1];
    sweepB.state.cycle[0] = lanes[2];
    sweepB.state.cycle[1] = lanes[3];
    const int below = _mm_movemask_ps(previousBelow);
    const int half = _mm_movemask_ps(halfCycle);
    sweepA.state.previousBelow = (below & 1) != 0;
    sweepB.state.previousBelow = (below & 4) != 0;
    sweepA.state.halfCycle = (half & 1) != 0;
    sweepB.state.halfCycle = (half & 4) != 0;
    sweepA.next = i;
    sweepB.next = i;
#else
    continueSweep([a](size_t i) { return a[i]; }, a, end, sa, sweepA);
    continueSweep([b](size_t i) { return b[i]; }, b, end, sb, sweepB);
#endif
}

// The first i in [from, count) where test(at(i - 1), at(i)) holds, or count; from is at least 1. Over contiguous
// samples four steps are tested at once by testLanes, the same comparisons in vector lanes, and sixteen are
// passed over at a time while none holds.
template <typename At, typename Test, typename TestLanes>
size_t findStep(At at, const float* contiguous, size_t from, size_t count, Test test, TestLanes testLanes)
{
    size_t i = from;
#if defined(__SSE2__)
    if (contiguous != nullptr) {
        auto lanesAt = [&](size_t k) {
            return testLanes(_mm_loadu_ps(contiguous + k - 1), _mm_loadu_ps(contiguous + k));
        };
        for (; i + 16 <= count; i += 16) {
            const __m128 any =
                _mm_or_ps(_mm_or_ps(lanesAt(i), lanesAt(i + 4)), _mm_or_ps(lanesAt(i + 8), lanesAt(i + 12)));
            if (_mm_movemask_ps(any) != 0) {
                break;
            }
        }
        for (; i + 4 <= count; i += 4) {
            const int lanes =
                _mm_movemask_ps(testLanes(_mm_loadu_ps(contiguous + i - 1), _mm_loadu_ps(contiguous + i)));
            if (lanes != 0) {
                return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(lanes)));
            }
        }
    }
#else
    (void)contiguous;
    (void)testLanes;
#endif
    for (; i < count; ++i) {
        if (test(at(i - 1), at(i))) {
            return i;
        }
    }
    return count;
}

#if defined(__SSE2__)
using Lanes = __m128;
#else
using Lanes = float;
#endif

// Takes the sums and finds the edges and the duty cycle. Returns false, having found nothing, when a sample is
// not finite.
template <typename At>
bool finishSweep(At at, const float* contiguous, size_t count, Sweep& s, const FiniteSweep& sweep)
{
    const float sum = sweep.state.plain[0];
    const float sumOfSquares = sweep.state.plain[1];
    if (!std::isfinite(sum) || !std::isfinite(sumOfSquares)) {
        return false;
    }
    s.sum = sum;
    s.sumOfSquares = sumOfSquares;

    const float low = s.low;
    const float high = s.high;
    const float mid = s.mid;
#if defined(__SSE2__)
    const __m128 lows = _mm_set1_ps(low);
    const __m128 highs = _mm_set1_ps(high);
    const __m128 mids = _mm_set1_ps(mid);
#define QELT_LANES(expression) [&](Lanes previous, Lanes v) { return expression; }
#else
#define QELT_LANES(expression) [](Lanes, Lanes) { return 0; }
#endif
    // Rise: the first step up through low, then the first sample after it at or above high.
    const size_t riseStart = findStep(
        at, contiguous, 1, count, [&](float previous, float v) { return previous < low && low <= v; },
        QELT_LANES(_mm_and_ps(_mm_cmplt_ps(previous, lows), _mm_cmple_ps(lows, v))));
    if (riseStart < count) {
        s.riseStart = riseStart;
        const size_t end = findStep(
            at, contiguous, riseStart + 1, count, [&](float, float v) { return v >= high; },
            QELT_LANES(((void)previous, _mm_cmpge_ps(v, highs))));
        if (end < count) {
            s.riseEnded = true;
            s.riseEnd = end;
        }
    }
    const size_t fallStart = findStep(
        at, contiguous, 1, count, [&](float previous, float v) { return previous > high && high >= v; },
        QELT_LANES(_mm_and_ps(_mm_cmpgt_ps(previous, highs), _mm_cmpge_ps(highs, v))));
    if (fallStart < count) {
        s.fallStart = fallStart;
        const size_t end = findStep(
            at, contiguous, fallStart + 1, count, [&](float, float v) { return v <= low; },
            QELT_LANES(((void)previous, _mm_cmple_ps(v, lows))));
        if (end < count) {
            s.fallEnded = true;
            s.fallEnd = end;
        }
    }
    // Duty: from the first rising mid crossing to the next one, which is not counted.
    auto risesThroughMid = [&](float previous, float v) { return previous <= mid && mid < v; };
    auto risesThroughMidLanes = QELT_LANES(_mm_and_ps(_mm_cmple_ps(previous, mids), _mm_cmplt_ps(mids, v)));
#undef QELT_LANES
    const size_t dutyStart = findStep(at, contiguous, 1, count, risesThroughMid, risesThroughMidLanes);
    if (dutyStart < count) {
        const size_t dutyEnd = findStep(at, contiguous, dutyStart + 1, count, risesThroughMid, risesThroughMidLanes);
        if (dutyEnd < count) {
            s.dutyEnded = true;
            s.dutyTotal = dutyEnd - dutyStart;
            size_t highCount = 0;
            for (size_t k = dutyStart; k < dutyEnd; ++k) {
                highCount += mid < at(k) ? 1 : 0;
            }
            s.dutyHigh = highCount;
        }
    }
    return true;
}

void addCycleTerms(const ClosedCycles& cycles, size_t closed, FiniteSweep& sweep, Sweep& s)
{
    const size_t* closedAt = cycles.at;
    size_t first = 0;
    if (!sweep.crossed) {
        if (closed == 0) {
            return;
        }
        sweep.crossed = true;
        s.firstCrossing = closedAt[0];
        sweep.lastStart = closedAt[0];
        first = 1;
    }
    if (closed == first) {
        return;
    }
    if (s.cycles == 0) {
        s.firstClosing = closedAt[first];
    }
    size_t& lastStart = sweep.lastStart;
    float counts[kCycleBlock];
    for (size_t c = first; c < closed; ++c) {
        counts[c] = static_cast<float>(closedAt[c] - lastStart);
        lastStart = closedAt[c];
    }
    // Per cycle: the mean, and the root of the mean square; four cycles at a time.
    float means[kCycleBlock];
    float roots[kCycleBlock];
    size_t c = first;
#if defined(__SSE2__)
    for (; c + 4 <= closed; c += 4) {
        const __m128 n = _mm_loadu_ps(counts + c);
        _mm_storeu_ps(means + c, _mm_div_ps(_mm_loadu_ps(cycles.sums + c), n));
        _mm_storeu_ps(roots + c, _mm_sqrt_ps(_mm_div_ps(_mm_loadu_ps(cycles.squares + c), n)));
    }
#endif
    for (; c < closed; ++c) {
        means[c] = cycles.sums[c] / counts[c];
        roots[c] = std::sqrt(cycles.squares[c] / counts[c]);
    }
    for (c = first; c < closed; ++c) {
        s.cycleMeanTotal += means[c];
        s.cycleRmsTotal += roots[c];
    }
    s.cycles += closed - first;
}

// The extremes and the levels the other statistics are taken against.
template <typename At> void findLevels(At at, const float* contiguous, size_t count, Sweep& s)
{
    findExtremes(at, contiguous, count, s.minimum, s.maximum);
    s.amplitude = std::fabs(s.maximum - s.minimum);
    s.low = s.minimum + 0.1f * s.amplitude;
    s.high = s.minimum + 0.9f * s.amplitude;
    s.mid = (s.maximum + s.minimum) * 0.5f;
}

// A sequence with a sample that is not finite, whose comparisons the sweep does not follow, is walked instead.
template <typename At> void walkInstead(At at, size_t count, Sweep& s)
{
    Sweep walked;
    walked.minimum = s.minimum;
    walked.maximum = s.maximum;
    walked.amplitude = s.amplitude;
    walked.low = s.low;
    walked.high = s.high;
    walked.mid = s.mid;
    s = walked;
    walkStatistics(at, count, s);
}

void writeResults(float* results, const Sweep& s, size_t count, float dt)
{
    const float n = static_cast<float>(count);
    result(results, MeasurementKind::Maximum) = s.maximum;
    result(results, MeasurementKind::Minimum) = s.minimum;
    result(results, MeasurementKind::Mean) = s.sum / n;
    result(results, MeasurementKind::PeakToPeak) = s.amplitude;
    result(results, MeasurementKind::Rms) = std::sqrt(s.sumOfSquares / n);

    // A duty period that never closed (a single step) tells nothing about a duty cycle.
    if (s.dutyEnded && s.dutyTotal > 0) {
        const float share = static_cast<float>(s.dutyHigh) / static_cast<float>(s.dutyTotal);
        result(results, MeasurementKind::DutyPositive) = share * 100.0f;
        result(results, MeasurementKind::DutyNegative) = (1.0f - share) * 100.0f;
        result(results, MeasurementKind::PulsePositive) = static_cast<float>(s.dutyHigh) * dt;
        result(results, MeasurementKind::PulseNegative) = static_cast<float>(s.dutyTotal - s.dutyHigh) * dt;
    } else {
        result(results, MeasurementKind::DutyPositive) = kNaN;
        result(results, MeasurementKind::DutyNegative) = kNaN;
        result(results, MeasurementKind::PulsePositive) = kNaN;
        result(results, MeasurementKind::PulseNegative) = kNaN;
    }

    if (s.cycles > 0) {
        const float period = static_cast<float>(s.firstClosing - s.firstCrossing) * dt;
        const float frequency = 1.0f / period;
        result(results, MeasurementKind::Period) = period;
        // A period of 0 (no known sample interval) has no frequency to show.
        result(results, MeasurementKind::Frequency) = std::isfinite(frequency) ? frequency : kNaN;
        result(results, MeasurementKind::CycleMean) = s.cycleMeanTotal / static_cast<float>(s.cycles);
        result(results, MeasurementKind::CycleRms) = s.cycleRmsTotal / static_cast<float>(s.cycles);
    } else {
        result(results, MeasurementKind::Period) = kNaN;
        result(results, MeasurementKind::Frequency) = kNaN;
        result(results, MeasurementKind::CycleMean) = kNaN;
        result(results, MeasurementKind::CycleRms) = kNaN;
    }

    result(results, MeasurementKind::RiseTime) = s.riseEnded ? static_cast<float>(s.riseEnd - s.riseStart) * dt : kNaN;
    result(results, MeasurementKind::FallTime) = s.fallEnded ? static_cast<float>(s.fallEnd - s.fallStart) * dt : kNaN;
}

template <typename At> void traceStatistics(float* results, At at, const float* contiguous, size_t count, float dt)
{
    Sweep s;
    findLevels(at, contiguous, count, s);
    FiniteSweep sweep;
    startSweep(at, s, sweep);
    continueSweep(at, contiguous, count, s, sweep);
    if (!finishSweep(at, contiguous, count, s, sweep)) {
        walkInstead(at, count, s);
    }
    writeResults(results, s, count, dt);
}

// Both channels' statistics, their sweeps side by side over the samples they share.
void traceStatisticsPair(float* resultsA, const float* a, size_t countA, float* resultsB, const float* b, size_t countB,
                         float dt)
{
    auto atA = [a](size_t i) { return a[i]; };
    auto atB = [b](size_t i) { return b[i]; };
    Sweep sa;
    Sweep sb;
    findLevels(atA, a, countA, sa);
    findLevels(atB, b, countB, sb);
    FiniteSweep sweepA;
    FiniteSweep sweepB;
    startSweep(atA, sa, sweepA);
    startSweep(atB, sb, sweepB);
    // Both run together as far as both go.
    continueSweepPair(a, b, std::min(countA, countB), sa, sb, sweepA, sweepB);
    continueSweep(atA, a, countA, sa, sweepA);
    continueSweep(atB, b, countB, sb, sweepB);
    if (!finishSweep(atA, a, countA, sa, sweepA)) {
        walkInstead(atA, countA, sa);
    }
    if (!finishSweep(atB, b, countB, sb, sweepB)) {
        walkInstead(atB, countB, sb);
    }
    writeResults(resultsA, sa, countA, dt);
    writeResults(resultsB, sb, countB, dt);
}

} // namespace

void computeTraceStatistics(float* results, const float* samples, size_t count, size_t stride, float dt)
{
    if (results == nullptr || samples == nullptr || count == 0) {
        return;
    }
    if (stride == 1) {
        traceStatistics(
            results, [samples](size_t i) { return samples[i]; }, samples, count, dt);
    } else {
        traceStatistics(
            results, [samples, stride](size_t i) { return samples[i * stride]; }, nullptr, count, dt);
    }
}

void computeTraceStatisticsPair(float* resultsA, const float* samplesA, size_t countA, float* resultsB,
                                const float* samplesB, size_t countB, float dt)
{
    const bool hasA = resultsA != nullptr && samplesA != nullptr && countA > 0;
    const bool hasB = resultsB != nullptr && samplesB != nullptr && countB > 0;
    if (hasA && hasB) {
        traceStatisticsPair(resultsA, samplesA, countA, resultsB, samplesB, countB, dt);
    } else if (hasA) {
        computeTraceStatistics(resultsA, samplesA, countA, 1, dt);
    } else if (hasB) {
        computeTraceStatistics(resultsB, samplesB, countB, 1, dt);
    }
}

void ScopeState::computeFrameMeasurements()
{
    measurementsA.setRangeNaN(0, kMeasurementKindCount);
    measurementsB.setRangeNaN(0, kMeasurementKindCount);
    const float tdiv = getDisplayedTimePerDivision();
    const bool roll = isDisplayedRollMode();
    const bool interpolated = isInterpolatedTimebase();
    const size_t rollLength =
        deviceInfo.rollDisplaySamples > 0 ? static_cast<size_t>(deviceInfo.rollDisplaySamples) : 0;

    float dt;
    if (roll) {
        dt = sampleInterval(10.0f * tdiv, static_cast<float>(deviceInfo.rollDisplaySamples));
    } else if (interpolated) {
        dt = sampleInterval(10.0f * tdiv,
                            static_cast<float>(deviceInfo.samplesPerFrame) * interpolationRatio(deviceInfo, tdiv));
    } else {
        dt = sampleInterval(10.0f * tdiv, static_cast<float>(deviceInfo.samplesPerFrame));
    }

    // The span measured of each channel: the last screen of the roll record, or the latest frame.
    auto span = [&](const TraceBuffer<float>& trace, size_t& count) -> const float* {
        if (roll) {
            count = std::min(rollLength, trace.rollSamples.size());
            return count > 0 ? trace.rollSamples.data() + (trace.rollSamples.size() - count) : nullptr;
        }
        if (trace.frames.empty()) {
            count = 0;
            return nullptr;
        }
        count = trace.frames.back().size();
        return trace.frames.back().data();
    };
    size_t countA = 0;
    size_t countB = 0;
    const float* samplesA = span(traceA, countA);
    const float* samplesB = span(traceB, countB);
    computeTraceStatisticsPair(measurementsA.values, samplesA, countA, measurementsB.values, samplesB, countB, dt);
}

void ScopeState::computeCursorMeasurements(float horizontalScale, float horizontalOffset, float width)
{
    measurementsA.setRangeNaN(kCursorMeasurementOffset, kMeasurementKindCount);
    measurementsB.setRangeNaN(kCursorMeasurementOffset, kMeasurementKindCount);
    const float tdiv = getDisplayedTimePerDivision();
    const bool roll = isDisplayedRollMode();
    const int32_t samplesPerFrame = deviceInfo.samplesPerFrame;

    // The scope screen's spline puts three points between the samples of a short frame.
    float basis;
    if (roll) {
        basis = static_cast<float>(deviceInfo.rollDisplaySamples);
    } else if (isDisplayedInterpolated()) {
        const float points = static_cast<float>(samplesPerFrame) * interpolationRatio(deviceInfo, tdiv);
        basis = points > 400.0f ? points : 4.0f * points + 1.0f;
    } else {
        basis = static_cast<float>(samplesPerFrame > 400 ? samplesPerFrame : 4 * samplesPerFrame - 3);
    }
    const float dt = sampleInterval(10.0f * tdiv, basis);
    const size_t rollLength =
        deviceInfo.rollDisplaySamples > 0 ? static_cast<size_t>(deviceInfo.rollDisplaySamples) : 0;

    auto measure = [&](const TraceBuffer<float>& trace, MeasurementResults& results) {
        const float* vertices = nullptr;
        size_t count = 0;
        if (roll) {
            count = std::min(trace.rollVertices.size() / 2, rollLength);
            vertices = trace.rollVertices.data() + 2 * (trace.rollVertices.size() / 2 - count);
        } else if (!trace.frameVertices.empty()) {
            count = trace.frameVertices.back().size() / 2;
            vertices = trace.frameVertices.back().data();
        }
        if (count < 3) {
            return;
        }
        const float first = vertices[0];
        const float last = vertices[2 * (count - 1)];
        const float lastIndex = static_cast<float>(count - 1);
        auto indexOf = [&](float cursor) {
            const float x =
                cursor / horizontalScale + (1.0f - 1.0f / horizontalScale) * width / 2.0f - horizontalOffset;
            const float index = (x - first) * lastIndex / (last - first);
            // A trace without horizontal extent, or a cursor that cannot be placed, sits at the first vertex.
            if (std::isnan(index)) {
                return 0.0f;
            }
            return std::clamp(index, 0.0f, lastIndex);
        };
        const float a = indexOf(cursors.cursorPositions[0]);
        const float b = indexOf(cursors.cursorPositions[1]);
        const float lo = std::min(a, b);
        const float hi = std::max(a, b);
        const size_t start = static_cast<size_t>(lo);
        size_t end = static_cast<size_t>(hi);
        if (hi - std::trunc(hi) >= 0.5f && end < count - 1) {
            end += 1;
        }
        if (end <= start) {
            return;
        }
        computeTraceStatistics(results.values + kCursorMeasurementOffset, vertices + 2 * start + 1, end - start, 2, dt);
    };
    measure(traceA, measurementsA);
    measure(traceB, measurementsB);
}
