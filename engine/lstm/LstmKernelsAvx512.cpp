// The LSTM kernels built for AVX-512 (F, DQ, VL). Only this file is
// compiled with those instructions (see the top-level CMakeLists.txt), so it may use nothing that
// other files also instantiate: no Eigen, no standard-library templates, no inline functions of
// our headers outside an anonymous namespace. See LstmKernels.h for the weight layout. Every
// multiply and add is the portable build's, in its order, so both give the same bits.
//
// All 160 gate sums of a state fit in ten registers, so a sample's product is one pass over the
// weights. Gates, cell and hidden values never leave the registers until the hidden values are
// stored for the next sample's broadcasts.

#include "engine/lstm/LstmKernels.h"

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__) && defined(__FMA__)

#include <immintrin.h>

#include "engine/lstm/LstmVectorActivations.h"

// GCC 12's 512-bit intrinsics start from a self-initialised "undefined" register, which its
// uninitialised-value analysis reports once they are inlined here.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace
{
using LstmKernels::kGateRows;
using LstmKernels::kUnits;

#define QUILLON_KERNEL_INLINE inline __attribute__ ((always_inline))

struct Ops512
{
    using V = __m512;
    using Mask = __mmask16;
    static QUILLON_KERNEL_INLINE V set1 (float value) noexcept { return _mm512_set1_ps (value); }
    static QUILLON_KERNEL_INLINE V add (V a, V b) noexcept { return _mm512_add_ps (a, b); }
    static QUILLON_KERNEL_INLINE V mul (V a, V b) noexcept { return _mm512_mul_ps (a, b); }
    static QUILLON_KERNEL_INLINE V div (V a, V b) noexcept { return _mm512_div_ps (a, b); }
    static QUILLON_KERNEL_INLINE V rawMin (V a, V b) noexcept { return _mm512_min_ps (a, b); }
    static QUILLON_KERNEL_INLINE V rawMax (V a, V b) noexcept { return _mm512_max_ps (a, b); }
    static QUILLON_KERNEL_INLINE V floorOf (V a) noexcept { return _mm512_roundscale_ps (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static QUILLON_KERNEL_INLINE V negate (V a) noexcept { return _mm512_xor_ps (a, _mm512_set1_ps (-0.0f)); }
    static QUILLON_KERNEL_INLINE V absolute (V a) noexcept { return _mm512_abs_ps (a); }
    static QUILLON_KERNEL_INLINE Mask lessThan (V a, V b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_LT_OQ); }
    static QUILLON_KERNEL_INLINE V select (Mask mask, V ifTrue, V ifFalse) noexcept { return _mm512_mask_blend_ps (mask, ifFalse, ifTrue); }

    static QUILLON_KERNEL_INLINE V powerOfTwo (__m512i exponent) noexcept
    {
        return _mm512_castsi512_ps (_mm512_slli_epi32 (_mm512_add_epi32 (exponent, _mm512_set1_epi32 (127)), 23));
    }

    // See LstmVectorActivations.h for why two exact steps give the portable build's four-step result.
    static QUILLON_KERNEL_INLINE V scaleByPowerOfTwo (V a, V exponent) noexcept
    {
        const __m512i e = _mm512_cvttps_epi32 (exponent);
        const __m512i half = _mm512_srai_epi32 (e, 1);
        return mul (mul (a, powerOfTwo (half)), powerOfTwo (_mm512_sub_epi32 (e, half)));
    }
};

struct Ops256
{
    using V = __m256;
    using Mask = __mmask8;
    static QUILLON_KERNEL_INLINE V set1 (float value) noexcept { return _mm256_set1_ps (value); }
    static QUILLON_KERNEL_INLINE V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static QUILLON_KERNEL_INLINE V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static QUILLON_KERNEL_INLINE V div (V a, V b) noexcept { return _mm256_div_ps (a, b); }
    static QUILLON_KERNEL_INLINE V rawMin (V a, V b) noexcept { return _mm256_min_ps (a, b); }
    static QUILLON_KERNEL_INLINE V rawMax (V a, V b) noexcept { return _mm256_max_ps (a, b); }
    static QUILLON_KERNEL_INLINE V floorOf (V a) noexcept { return _mm256_floor_ps (a); }
    static QUILLON_KERNEL_INLINE V negate (V a) noexcept { return _mm256_xor_ps (a, _mm256_set1_ps (-0.0f)); }
    static QUILLON_KERNEL_INLINE V absolute (V a) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
    static QUILLON_KERNEL_INLINE Mask lessThan (V a, V b) noexcept { return _mm256_cmp_ps_mask (a, b, _CMP_LT_OQ); }
    static QUILLON_KERNEL_INLINE V select (Mask mask, V ifTrue, V ifFalse) noexcept { return _mm256_mask_blend_ps (mask, ifFalse, ifTrue); }

    static QUILLON_KERNEL_INLINE V powerOfTwo (__m256i exponent) noexcept
    {
        return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (exponent, _mm256_set1_epi32 (127)), 23));
    }

    static QUILLON_KERNEL_INLINE V scaleByPowerOfTwo (V a, V exponent) noexcept
    {
        const __m256i e = _mm256_cvttps_epi32 (exponent);
        const __m256i half = _mm256_srai_epi32 (e, 1);
        return mul (mul (a, powerOfTwo (half)), powerOfTwo (_mm256_sub_epi32 (e, half)));
    }
};

// The dense layer's sum in the order of the portable build's dot product: 128-bit packets of
// products added as a balanced tree, then across the packet, then the bias.
QUILLON_KERNEL_INLINE float denseSum (__m512 first, __m512 second, __m256 last, float bias) noexcept
{
    const __m128 p0 = _mm512_castps512_ps128 (first), p1 = _mm512_extractf32x4_ps (first, 1),
                 p2 = _mm512_extractf32x4_ps (first, 2), p3 = _mm512_extractf32x4_ps (first, 3),
                 p4 = _mm512_castps512_ps128 (second), p5 = _mm512_extractf32x4_ps (second, 1),
                 p6 = _mm512_extractf32x4_ps (second, 2), p7 = _mm512_extractf32x4_ps (second, 3),
                 p8 = _mm256_castps256_ps128 (last), p9 = _mm256_extractf128_ps (last, 1);
    const __m128 firstHalf = _mm_add_ps (_mm_add_ps (p0, p1), _mm_add_ps (p2, _mm_add_ps (p3, p4)));
    const __m128 secondHalf = _mm_add_ps (_mm_add_ps (p5, p6), _mm_add_ps (p7, _mm_add_ps (p8, p9)));
    const __m128 all = _mm_add_ps (firstHalf, secondHalf);
    const __m128 halves = _mm_add_ps (all, _mm_movehl_ps (all, all));
    return _mm_cvtss_f32 (_mm_add_ss (halves, _mm_shuffle_ps (halves, halves, 1))) + bias;
}

using Wide = LstmVector::Activations<Ops512>;
using Narrow = LstmVector::Activations<Ops256>;

constexpr int kLanes = 16;
constexpr int kPackets = kGateRows / kLanes; // 10

struct Channel
{
    float* extendedInput;
    float* cell;
    const float* const* inputs;
    float* output;
};

// Cell values kept in registers across the samples of a block.
struct Cell
{
    __m512 first, second; // units 0-15, 16-31
    __m256 last;          // units 32-39
};

// One sample of one state: the products, then activations, cell and hidden values in registers.
template <int NumInputs>
QUILLON_KERNEL_INLINE void step (const float* weights, const float* dense, float denseBias, const Channel& channel,
                                 Cell& cell, int s) noexcept
{
    constexpr int numColumns = NumInputs + kUnits + 1;
    float* const extendedInput = channel.extendedInput;
    const float skip = channel.inputs[0][s];
    for (int j = 0; j < NumInputs; ++j)
        extendedInput[j] = channel.inputs[j][s];

    // Each row sums its columns in column order, as the portable build does from 0 (0 + the first
    // product is that product; only the sign of an all-zero sum could differ, and no activation or
    // update tells those apart). The bias column meets a 1.0, so its product is the bias itself.
    __m512 g[kPackets];
    {
        const __m512 input = _mm512_set1_ps (extendedInput[0]);
        for (int p = 0; p < kPackets; ++p)
            g[p] = _mm512_mul_ps (_mm512_load_ps (weights + p * kLanes), input);
    }
    for (int column = 1; column < numColumns - 1; ++column)
    {
        const float* const columnWeights = weights + column * kGateRows;
        const __m512 input = _mm512_set1_ps (extendedInput[column]);
        for (int p = 0; p < kPackets; ++p)
            g[p] = _mm512_add_ps (g[p], _mm512_mul_ps (_mm512_load_ps (columnWeights + p * kLanes), input));
    }
    {
        const float* const biasColumn = weights + (numColumns - 1) * kGateRows;
        for (int p = 0; p < kPackets; ++p)
            g[p] = _mm512_add_ps (g[p], _mm512_load_ps (biasColumn + p * kLanes));
    }

    // Units 0-31: packets forget, input, output, candidate per group of 16.
    const __m512 candidateFirst = Wide::tanh (g[3]);
    const __m512 candidateSecond = Wide::tanh (g[7]);
    cell.first = _mm512_add_ps (_mm512_mul_ps (Wide::sigmoid (g[0]), cell.first), _mm512_mul_ps (Wide::sigmoid (g[1]), candidateFirst));
    cell.second = _mm512_add_ps (_mm512_mul_ps (Wide::sigmoid (g[4]), cell.second), _mm512_mul_ps (Wide::sigmoid (g[5]), candidateSecond));

    // Units 32-39: forget and input gates share packet 8, output gate and candidate packet 9.
    const __m512 forgetInput = Wide::sigmoid (g[8]);
    const __m256 outputGateLast = Narrow::sigmoid (_mm512_castps512_ps256 (g[9]));
    const __m256 candidateLast = Narrow::tanh (_mm512_extractf32x8_ps (g[9], 1));
    cell.last = _mm256_add_ps (_mm256_mul_ps (_mm512_castps512_ps256 (forgetInput), cell.last),
                               _mm256_mul_ps (_mm512_extractf32x8_ps (forgetInput, 1), candidateLast));

    const __m512 hiddenFirst = _mm512_mul_ps (Wide::sigmoid (g[2]), Wide::tanh (cell.first));
    const __m512 hiddenSecond = _mm512_mul_ps (Wide::sigmoid (g[6]), Wide::tanh (cell.second));
    const __m256 hiddenLast = _mm256_mul_ps (outputGateLast, Narrow::tanh (cell.last));

    float* const hidden = extendedInput + NumInputs;
    _mm512_storeu_ps (hidden, hiddenFirst);
    _mm512_storeu_ps (hidden + 16, hiddenSecond);
    _mm256_storeu_ps (hidden + 32, hiddenLast);

    const float networkOutput = denseSum (_mm512_mul_ps (_mm512_load_ps (dense), hiddenFirst),
                                          _mm512_mul_ps (_mm512_load_ps (dense + 16), hiddenSecond),
                                          _mm256_mul_ps (_mm256_load_ps (dense + 32), hiddenLast), denseBias);
    channel.output[s] = networkOutput + skip;
}

// A pair runs its two states' steps one after the other within each sample: the products are
// bound by the multiply and add pipes, not by reading the weights, and the out-of-order core
// overlaps one state's activations with the other's products.
template <int NumInputs, int NumStates>
QUILLON_KERNEL_INLINE void runStates (const LstmKernels::Network& network, const Channel (&channels)[NumStates], int numSamples) noexcept
{
    const float* const weights = network.weights;
    const float* const dense = network.dense;
    const float denseBias = dense[kUnits];

    Cell cells[NumStates];
    for (int state = 0; state < NumStates; ++state)
    {
        cells[state].first = _mm512_loadu_ps (channels[state].cell);
        cells[state].second = _mm512_loadu_ps (channels[state].cell + 16);
        cells[state].last = _mm256_loadu_ps (channels[state].cell + 32);
    }

    for (int s = 0; s < numSamples; ++s)
        for (int state = 0; state < NumStates; ++state)
            step<NumInputs> (weights, dense, denseBias, channels[state], cells[state], s);

    for (int state = 0; state < NumStates; ++state)
    {
        _mm512_storeu_ps (channels[state].cell, cells[state].first);
        _mm512_storeu_ps (channels[state].cell + 16, cells[state].second);
        _mm256_storeu_ps (channels[state].cell + 32, cells[state].last);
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

void runAvx512 (const LstmKernels::Network& network, LstmKernels::State state, const float* const* inputs, float* output,
                int numSamples) noexcept
{
    const Channel channels[1] = { { state.extendedInput, state.cell, inputs, output } };
    runAnyInputs (network, channels, numSamples);
}

void runPairAvx512 (const LstmKernels::Network& network, LstmKernels::State first, LstmKernels::State second,
                    const float* const* firstInputs, const float* const* secondInputs, float* firstOutput,
                    float* secondOutput, int numSamples) noexcept
{
    const Channel channels[2] = { { first.extendedInput, first.cell, firstInputs, firstOutput },
                                  { second.extendedInput, second.cell, secondInputs, secondOutput } };
    runAnyInputs (network, channels, numSamples);
}

constexpr LstmKernels::KernelSet avx512Set { "avx512", runAvx512, runPairAvx512 };

#undef QUILLON_KERNEL_INLINE
} // namespace

const LstmKernels::KernelSet* LstmKernels::avx512KernelsIfBuilt() noexcept { return &avx512Set; }

#else

const LstmKernels::KernelSet* LstmKernels::avx512KernelsIfBuilt() noexcept { return nullptr; }

#endif
