// The LSTM kernels built for AVX2. Only this file is compiled with -mavx2 -mfma (see the top-level
// CMakeLists.txt), so it may use nothing that other files also instantiate: no Eigen, no
// standard-library templates, no inline functions of our headers. Everything here is raw
// intrinsics in file-local functions; the formulas and the order of every multiply and add are
// those of the portable kernels (LstmKernels.cpp, LstmActivations.h), operation for operation,
// so both builds give the same bits.

#include "LstmKernels.h"

#if defined(__AVX2__) && defined(__FMA__)

#include "LstmActivationConstants.h"

#include <immintrin.h>

// Inlined into the step, so the out-of-order core can overlap the activations of neighbouring packets.
#define QUILLON_KERNEL_INLINE inline __attribute__ ((always_inline))

namespace
{
using namespace LstmActivations;
using LstmKernels::kGateRows;
using LstmKernels::kUnits;

constexpr int kLanes = 8;
constexpr int kSigmoidRows = 3 * kUnits;
constexpr int kInputGateRow = kUnits;
constexpr int kOutputGateRow = 2 * kUnits;
constexpr int kCandidateRow = 3 * kUnits;

// The linear-algebra library's minimum and maximum take their operands in reverse order (for
// the standard library's NaN behaviour); so do these, to keep even NaN results the same.
QUILLON_KERNEL_INLINE __m256 minimum (__m256 a, __m256 b) noexcept { return _mm256_min_ps (b, a); }
QUILLON_KERNEL_INLINE __m256 maximum (__m256 a, __m256 b) noexcept { return _mm256_max_ps (b, a); }
QUILLON_KERNEL_INLINE __m256 select (__m256 mask, __m256 ifTrue, __m256 ifFalse) noexcept { return _mm256_blendv_ps (ifFalse, ifTrue, mask); }
QUILLON_KERNEL_INLINE __m256 lessThan (__m256 a, __m256 b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
QUILLON_KERNEL_INLINE __m256 constant (float value) noexcept { return _mm256_set1_ps (value); }

QUILLON_KERNEL_INLINE __m256 powerOfTwo (__m256i exponent) noexcept
{
    return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (exponent, _mm256_set1_epi32 (127)), 23));
}

// a * 2^exponent in four exact steps, as the portable build scales.
QUILLON_KERNEL_INLINE __m256 scaleByPowerOfTwo (__m256 a, __m256 exponent) noexcept
{
    const __m256 limit = constant (278.0f);
    const __m256i e = _mm256_cvttps_epi32 (minimum (maximum (exponent, _mm256_xor_ps (limit, constant (-0.0f))), limit));
    __m256i b = _mm256_srai_epi32 (e, 2);
    __m256 c = powerOfTwo (b);
    __m256 out = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (a, c), c), c);
    b = _mm256_sub_epi32 (_mm256_sub_epi32 (_mm256_sub_epi32 (e, b), b), b);
    return _mm256_mul_ps (out, powerOfTwo (b));
}

QUILLON_KERNEL_INLINE __m256 expPacket (__m256 x) noexcept
{
    const __m256 one = constant (1.0f);
    const __m256 zeroMask = lessThan (x, constant (kExpZeroBelow));
    const __m256 capped = minimum (x, constant (kExpInputCap));

    const __m256 m = _mm256_floor_ps (_mm256_add_ps (_mm256_mul_ps (capped, constant (kLog2e)), constant (0.5f)));
    __m256 r = _mm256_add_ps (capped, _mm256_mul_ps (m, constant (kLn2High)));
    r = _mm256_add_ps (r, _mm256_mul_ps (m, constant (kLn2Low)));

    const __m256 r2 = _mm256_mul_ps (r, r);
    __m256 even = _mm256_add_ps (_mm256_mul_ps (r2, constant (kExpP6)), constant (kExpP4));
    const __m256 odd = _mm256_add_ps (_mm256_mul_ps (r2, constant (kExpP5)), constant (kExpP3));
    even = _mm256_add_ps (_mm256_mul_ps (r2, even), constant (kExpP2));
    __m256 y = _mm256_add_ps (_mm256_mul_ps (r, odd), even);
    y = _mm256_add_ps (_mm256_mul_ps (r2, y), _mm256_add_ps (r, one));

    return select (zeroMask, _mm256_setzero_ps(), maximum (scaleByPowerOfTwo (y, m), x));
}

QUILLON_KERNEL_INLINE __m256 sigmoidPacket (__m256 a) noexcept
{
    const __m256 one = constant (1.0f);
    return _mm256_div_ps (one, _mm256_add_ps (one, expPacket (_mm256_xor_ps (a, constant (-0.0f)))));
}

QUILLON_KERNEL_INLINE __m256 tanhPacket (__m256 x) noexcept
{
    const __m256 clamped = maximum (minimum (x, constant (kTanhClamp)), constant (-kTanhClamp));
    const __m256 absolute = _mm256_andnot_ps (constant (-0.0f), x);
    const __m256 linearMask = lessThan (absolute, constant (kTanhLinearBelow));
    const __m256 s = _mm256_mul_ps (clamped, clamped);

    __m256 p = _mm256_add_ps (_mm256_mul_ps (s, constant (kTanhP13)), constant (kTanhP11));
    p = _mm256_add_ps (_mm256_mul_ps (s, p), constant (kTanhP9));
    p = _mm256_add_ps (_mm256_mul_ps (s, p), constant (kTanhP7));
    p = _mm256_add_ps (_mm256_mul_ps (s, p), constant (kTanhP5));
    p = _mm256_add_ps (_mm256_mul_ps (s, p), constant (kTanhP3));
    p = _mm256_add_ps (_mm256_mul_ps (s, p), constant (kTanhP1));
    p = _mm256_mul_ps (clamped, p);

    __m256 q = _mm256_add_ps (_mm256_mul_ps (s, constant (kTanhQ6)), constant (kTanhQ4));
    q = _mm256_add_ps (_mm256_mul_ps (s, q), constant (kTanhQ2));
    q = _mm256_add_ps (_mm256_mul_ps (s, q), constant (kTanhQ0));

    return select (linearMask, x, _mm256_div_ps (p, q));
}

// Ten accumulators for one state, four per state for a pair: with the tile's weights and the
// broadcast inputs that fills the sixteen registers without spilling.
template <int NumStates>
constexpr int kTilePackets = NumStates == 1 ? 10 : 4;

template <int NumStates>
void stepStates (const float* weights, int numColumns, float* const* extendedInputs, float* const* cells) noexcept
{
    constexpr int tilePackets = kTilePackets<NumStates>;
    constexpr int tileRows = tilePackets * kLanes;
    static_assert (kGateRows % tileRows == 0, "whole tiles only");

    alignas (32) float gates[NumStates][kGateRows];

    for (int row = 0; row < kGateRows; row += tileRows)
    {
        __m256 sums[NumStates][tilePackets];
        for (int state = 0; state < NumStates; ++state)
            for (int p = 0; p < tilePackets; ++p)
                sums[state][p] = _mm256_setzero_ps();

        for (int column = 0; column < numColumns; ++column)
        {
            const float* columnWeights = weights + column * kGateRows + row;
            __m256 tileWeights[tilePackets];
            for (int p = 0; p < tilePackets; ++p)
                tileWeights[p] = _mm256_loadu_ps (columnWeights + p * kLanes);

            for (int state = 0; state < NumStates; ++state)
            {
                const __m256 input = _mm256_broadcast_ss (extendedInputs[state] + column);
                for (int p = 0; p < tilePackets; ++p)
                    sums[state][p] = _mm256_add_ps (sums[state][p], _mm256_mul_ps (tileWeights[p], input));
            }
        }

        for (int state = 0; state < NumStates; ++state)
            for (int p = 0; p < tilePackets; ++p)
                _mm256_store_ps (gates[state] + row + p * kLanes, sums[state][p]);
    }

    const int firstHiddenColumn = numColumns - 1 - kUnits;

    // States innermost: their chains are independent and interleave.
    for (int k = 0; k < kSigmoidRows; k += kLanes)
        for (int state = 0; state < NumStates; ++state)
            _mm256_store_ps (gates[state] + k, sigmoidPacket (_mm256_load_ps (gates[state] + k)));

    for (int k = 0; k < kUnits; k += kLanes)
    {
        for (int state = 0; state < NumStates; ++state)
        {
            const float* stateGates = gates[state];
            float* cell = cells[state] + k;
            const __m256 forget = _mm256_load_ps (stateGates + k);
            const __m256 inputGate = _mm256_load_ps (stateGates + kInputGateRow + k);
            const __m256 candidate = tanhPacket (_mm256_load_ps (stateGates + kCandidateRow + k));
            const __m256 newCell = _mm256_add_ps (_mm256_mul_ps (forget, _mm256_loadu_ps (cell)),
                                                  _mm256_mul_ps (inputGate, candidate));
            _mm256_storeu_ps (cell, newCell);

            const __m256 outputGate = _mm256_load_ps (stateGates + kOutputGateRow + k);
            _mm256_storeu_ps (extendedInputs[state] + firstHiddenColumn + k,
                              _mm256_mul_ps (outputGate, tanhPacket (newCell)));
        }
    }
}

void stepAvx2 (const float* weights, int numColumns, float* extendedInput, float* cell) noexcept
{
    float* const inputs[] = { extendedInput };
    float* const cells[] = { cell };
    stepStates<1> (weights, numColumns, inputs, cells);
}

void stepPairAvx2 (const float* weights, int numColumns, float* firstExtendedInput, float* firstCell,
                   float* secondExtendedInput, float* secondCell) noexcept
{
    float* const inputs[] = { firstExtendedInput, secondExtendedInput };
    float* const cells[] = { firstCell, secondCell };
    stepStates<2> (weights, numColumns, inputs, cells);
}

constexpr LstmKernels::KernelSet avx2Set { "avx2", stepAvx2, stepPairAvx2 };
} // namespace

const LstmKernels::KernelSet* LstmKernels::avx2KernelsIfBuilt() noexcept { return &avx2Set; }

#undef QUILLON_KERNEL_INLINE

#else

const LstmKernels::KernelSet* LstmKernels::avx2KernelsIfBuilt() noexcept { return nullptr; }

#endif
