// The LSTM kernels built for AVX2. Only this file is compiled with those
// instructions (see the top-level CMakeLists.txt), so it may use nothing that other files also
// instantiate: no Eigen, no standard-library templates, no inline functions of our headers outside
// an anonymous namespace. See LstmKernels.h for the weight layout. Every multiply and add is the
// portable build's, in its order, so both give the same bits.
//
// Sixteen registers do not hold a state's 20 gate packets, so the product runs in two tiles of
// rows into an aligned gate array; the activations then run per eight units.

#include "engine/lstm/LstmKernels.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

#include "engine/lstm/LstmVectorActivations.h"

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

// Ten accumulators: with a weight and the broadcast input that fills the sixteen registers.
constexpr int kTilePackets = 10;
static_assert (kPackets % kTilePackets == 0, "whole tiles only");

struct Channel
{
    float* extendedInput;
    float* cell;
    const float* const* inputs;
    float* output;
};

// One sample of one state.
template <int NumInputs>
QUILLON_KERNEL_INLINE void step (const float* weights, const float* dense, float denseBias, const Channel& channel, int s) noexcept
{
    constexpr int numColumns = NumInputs + kUnits + 1;
    float* const extendedInput = channel.extendedInput;
    const float skip = channel.inputs[0][s];
    for (int j = 0; j < NumInputs; ++j)
        extendedInput[j] = channel.inputs[j][s];

    alignas (32) float gates[kGateRows];

    // Each row sums its columns in column order, as the portable build does from 0 (0 + the first
    // product is that product; only the sign of an all-zero sum could differ, and no activation or
    // update tells those apart). The bias column meets a 1.0, so its product is the bias itself.
    for (int tile = 0; tile < kPackets; tile += kTilePackets)
    {
        __m256 sums[kTilePackets];
        {
            const __m256 input = _mm256_broadcast_ss (extendedInput);
            for (int p = 0; p < kTilePackets; ++p)
                sums[p] = _mm256_mul_ps (_mm256_load_ps (weights + (tile + p) * kLanes), input);
        }
        for (int column = 1; column < numColumns - 1; ++column)
        {
            const float* const columnWeights = weights + column * kGateRows + tile * kLanes;
            const __m256 input = _mm256_broadcast_ss (extendedInput + column);
            for (int p = 0; p < kTilePackets; ++p)
                sums[p] = _mm256_add_ps (sums[p], _mm256_mul_ps (_mm256_load_ps (columnWeights + p * kLanes), input));
        }
        const float* const biasColumn = weights + (numColumns - 1) * kGateRows + tile * kLanes;
        for (int p = 0; p < kTilePackets; ++p)
            _mm256_store_ps (gates + (tile + p) * kLanes, _mm256_add_ps (sums[p], _mm256_load_ps (biasColumn + p * kLanes)));
    }

    float* const cell = channel.cell;
    float* const hidden = extendedInput + NumInputs;
    __m256 products[kUnits / kLanes];

    for (int unit = 0; unit < kUnits; unit += kLanes)
    {
        const __m256 forget = Activations::sigmoid (_mm256_load_ps (gates + gateRow (LstmKernels::kForgetGate, unit)));
        const __m256 inputGate = Activations::sigmoid (_mm256_load_ps (gates + gateRow (LstmKernels::kInputGate, unit)));
        const __m256 outputGate = Activations::sigmoid (_mm256_load_ps (gates + gateRow (LstmKernels::kOutputGate, unit)));
        const __m256 candidate = Activations::tanh (_mm256_load_ps (gates + gateRow (LstmKernels::kCandidateGate, unit)));

        const __m256 newCell = _mm256_add_ps (_mm256_mul_ps (forget, _mm256_loadu_ps (cell + unit)), _mm256_mul_ps (inputGate, candidate));
        _mm256_storeu_ps (cell + unit, newCell);

        const __m256 newHidden = _mm256_mul_ps (outputGate, Activations::tanh (newCell));
        _mm256_storeu_ps (hidden + unit, newHidden);
        products[unit / kLanes] = _mm256_mul_ps (_mm256_load_ps (dense + unit), newHidden);
    }

    channel.output[s] = denseSum (products, denseBias) + skip;
}

// A pair runs its two states' steps one after the other within each sample: a shared pass over
// the weights leaves too few registers per state, and the out-of-order core overlaps one state's
// activations with the other's products.
template <int NumInputs, int NumStates>
QUILLON_KERNEL_INLINE void runStates (const LstmKernels::Network& network, const Channel (&channels)[NumStates], int numSamples) noexcept
{
    const float denseBias = network.dense[kUnits];
    for (int s = 0; s < numSamples; ++s)
        for (int state = 0; state < NumStates; ++state)
            step<NumInputs> (network.weights, network.dense, denseBias, channels[state], s);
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
