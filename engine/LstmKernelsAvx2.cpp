// The LSTM kernels built for AVX2. Only this file is compiled with those
// instructions (see the top-level CMakeLists.txt), so it may use nothing that other files also
// instantiate: no Eigen, no standard-library templates, no inline functions of our headers outside
// an anonymous namespace. See LstmKernels.h for the weight layout. Every multiply and add is the
// portable build's, in its order, so both give the same bits.
//
// Sixteen registers do not hold a state's 20 gate packets, so the product runs in tiles of rows
// into an aligned gate array; the activations then run per eight units.

#include "LstmKernels.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

#include "LstmVectorActivations.h"

namespace
{
using LstmKernels::kGateRows;
using LstmKernels::kGroupUnits;
using LstmKernels::kUnits;

#define QUILLON_KERNEL_INLINE inline __attribute__ ((always_inline))

struct Ops256
{
    using V = __m256;
    using Mask = __m256;
    static QUILLON_KERNEL_INLINE V set1 (float value) noexcept { return _mm256_set1_ps (value); }
    static QUILLON_KERNEL_INLINE V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static QUILLON_KERNEL_INLINE V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static QUILLON_KERNEL_INLINE V div (V a, V b) noexcept { return _mm256_div_ps (a, b); }
    static QUILLON_KERNEL_INLINE V rawMin (V a, V b) noexcept { return _mm256_min_ps (a, b); }
    static QUILLON_KERNEL_INLINE V rawMax (V a, V b) noexcept { return _mm256_max_ps (a, b); }
    static QUILLON_KERNEL_INLINE V floorOf (V a) noexcept { return _mm256_floor_ps (a); }
    static QUILLON_KERNEL_INLINE V negate (V a) noexcept { return _mm256_xor_ps (a, _mm256_set1_ps (-0.0f)); }
    static QUILLON_KERNEL_INLINE V absolute (V a) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
    static QUILLON_KERNEL_INLINE Mask lessThan (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
    static QUILLON_KERNEL_INLINE V select (Mask mask, V ifTrue, V ifFalse) noexcept { return _mm256_blendv_ps (ifFalse, ifTrue, mask); }

    static QUILLON_KERNEL_INLINE V powerOfTwo (__m256i exponent) noexcept
    {
        return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (exponent, _mm256_set1_epi32 (127)), 23));
    }

    // See LstmVectorActivations.h for why two exact steps give the portable build's four-step result.
    static QUILLON_KERNEL_INLINE V scaleByPowerOfTwo (V a, V exponent) noexcept
    {
        const __m256i e = _mm256_cvttps_epi32 (exponent);
        const __m256i half = _mm256_srai_epi32 (e, 1);
        return mul (mul (a, powerOfTwo (half)), powerOfTwo (_mm256_sub_epi32 (e, half)));
    }
};

// The dense layer's sum in the order of the portable build's dot product: 128-bit packets of
// products added as a balanced tree, then across the packet, then the bias.
QUILLON_KERNEL_INLINE float denseSum (const __m256 (&products)[kUnits / 8], float bias) noexcept
{
    __m128 p[kUnits / 4];
    for (int i = 0; i < kUnits / 8; ++i)
    {
        p[2 * i] = _mm256_castps256_ps128 (products[i]);
        p[2 * i + 1] = _mm256_extractf128_ps (products[i], 1);
    }
    const __m128 first = _mm_add_ps (_mm_add_ps (p[0], p[1]), _mm_add_ps (p[2], _mm_add_ps (p[3], p[4])));
    const __m128 second = _mm_add_ps (_mm_add_ps (p[5], p[6]), _mm_add_ps (p[7], _mm_add_ps (p[8], p[9])));
    const __m128 all = _mm_add_ps (first, second);
    const __m128 halves = _mm_add_ps (all, _mm_movehl_ps (all, all));
    return _mm_cvtss_f32 (_mm_add_ss (halves, _mm_shuffle_ps (halves, halves, 1))) + bias;
}

using Activations = LstmVector::Activations<Ops256>;

constexpr int kLanes = 8;
constexpr int kPackets = kGateRows / kLanes; // 20

// Row of a gate of the eight units from unit `first` on, in the packed layout.
constexpr int gateRow (int gate, int first)
{
    const int groupStart = first - first % kGroupUnits;
    const int groupUnits = kUnits - groupStart < kGroupUnits ? kUnits - groupStart : kGroupUnits;
    return 4 * groupStart + gate * groupUnits + first - groupStart;
}

// Ten accumulators for one state, four per state for a pair: with the tile's weights and the
// broadcast inputs that fills the sixteen registers without spilling.
template <int NumStates>
constexpr int kTilePackets = NumStates == 1 ? 10 : 4;

struct Channel
{
    float* extendedInput;
    float* cell;
    const float* const* inputs;
    float* output;
};

template <int NumInputs, int NumStates>
QUILLON_KERNEL_INLINE void runStates (const LstmKernels::Network& network, const Channel (&channels)[NumStates], int numSamples) noexcept
{
    constexpr int numColumns = NumInputs + kUnits + 1;
    constexpr int tilePackets = kTilePackets<NumStates>;
    static_assert (kPackets % tilePackets == 0, "whole tiles only");

    const float* const weights = network.weights;
    const float* const dense = network.dense;
    const float denseBias = dense[kUnits];

    alignas (32) float gates[NumStates][kGateRows];

    for (int s = 0; s < numSamples; ++s)
    {
        float skip[NumStates];
        for (int state = 0; state < NumStates; ++state)
        {
            for (int j = 0; j < NumInputs; ++j)
                channels[state].extendedInput[j] = channels[state].inputs[j][s];
            skip[state] = channels[state].inputs[0][s];
        }

        for (int tile = 0; tile < kPackets; tile += tilePackets)
        {
            __m256 sums[NumStates][tilePackets];
            for (int state = 0; state < NumStates; ++state)
                for (int p = 0; p < tilePackets; ++p)
                    sums[state][p] = _mm256_setzero_ps();

            // Each row sums its columns in column order, the bias (times the trailing 1.0) last.
            for (int column = 0; column < numColumns; ++column)
            {
                const float* const columnWeights = weights + column * kGateRows + tile * kLanes;
                __m256 inputs[NumStates];
                for (int state = 0; state < NumStates; ++state)
                    inputs[state] = _mm256_broadcast_ss (channels[state].extendedInput + column);

                for (int p = 0; p < tilePackets; ++p)
                {
                    const __m256 w = _mm256_load_ps (columnWeights + p * kLanes);
                    for (int state = 0; state < NumStates; ++state)
                        sums[state][p] = _mm256_add_ps (sums[state][p], _mm256_mul_ps (w, inputs[state]));
                }
            }

            for (int state = 0; state < NumStates; ++state)
                for (int p = 0; p < tilePackets; ++p)
                    _mm256_store_ps (gates[state] + (tile + p) * kLanes, sums[state][p]);
        }

        for (int state = 0; state < NumStates; ++state)
        {
            const float* const g = gates[state];
            float* const cell = channels[state].cell;
            float* const hidden = channels[state].extendedInput + NumInputs;
            __m256 products[kUnits / kLanes];

            for (int unit = 0; unit < kUnits; unit += kLanes)
            {
                const __m256 forget = Activations::sigmoid (_mm256_load_ps (g + gateRow (LstmKernels::kForgetGate, unit)));
                const __m256 inputGate = Activations::sigmoid (_mm256_load_ps (g + gateRow (LstmKernels::kInputGate, unit)));
                const __m256 outputGate = Activations::sigmoid (_mm256_load_ps (g + gateRow (LstmKernels::kOutputGate, unit)));
                const __m256 candidate = Activations::tanh (_mm256_load_ps (g + gateRow (LstmKernels::kCandidateGate, unit)));

                const __m256 newCell = _mm256_add_ps (_mm256_mul_ps (forget, _mm256_loadu_ps (cell + unit)), _mm256_mul_ps (inputGate, candidate));
                _mm256_storeu_ps (cell + unit, newCell);

                const __m256 newHidden = _mm256_mul_ps (outputGate, Activations::tanh (newCell));
                _mm256_storeu_ps (hidden + unit, newHidden);
                products[unit / kLanes] = _mm256_mul_ps (_mm256_load_ps (dense + unit), newHidden);
            }

            channels[state].output[s] = denseSum (products, denseBias) + skip[state];
        }
    }
}

template <int NumStates>
void runAnyInputs (const LstmKernels::Network& network, const Channel (&channels)[NumStates], int numSamples) noexcept
{
    switch (network.numInputs)
    {
        case 1: runStates<1> (network, channels, numSamples); break;
        case 2: runStates<2> (network, channels, numSamples); break;
        default: runStates<3> (network, channels, numSamples); break;
    }
}

void runAvx2 (const LstmKernels::Network& network, LstmKernels::State state, const float* const* inputs, float* output,
              int numSamples) noexcept
{
    const Channel channels[1] = { { state.extendedInput, state.cell, inputs, output } };
    runAnyInputs (network, channels, numSamples);
}

void runPairAvx2 (const LstmKernels::Network& network, LstmKernels::State first, LstmKernels::State second,
                  const float* const* firstInputs, const float* const* secondInputs, float* firstOutput,
                  float* secondOutput, int numSamples) noexcept
{
    const Channel channels[2] = { { first.extendedInput, first.cell, firstInputs, firstOutput },
                                  { second.extendedInput, second.cell, secondInputs, secondOutput } };
    runAnyInputs (network, channels, numSamples);
}

constexpr LstmKernels::KernelSet avx2Set { "avx2", runAvx2, runPairAvx2 };

#undef QUILLON_KERNEL_INLINE
} // namespace

const LstmKernels::KernelSet* LstmKernels::avx2KernelsIfBuilt() noexcept { return &avx2Set; }

#else

const LstmKernels::KernelSet* LstmKernels::avx2KernelsIfBuilt() noexcept { return nullptr; }

#endif
