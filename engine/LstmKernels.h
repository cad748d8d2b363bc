#pragma once

// The hot loop of the 40-unit LSTM layer: one step (gate products, activations, cell and hidden
// update) for one state, or for two states that run the same weights, which is how the left
// and right compressor models run. The pair step reads each weight once for both states.
//
// There is a portable build of the kernels and, on x86-64, one compiled for AVX2. The choice is
// made once, from the CPU's features. Both builds do the same multiplies and adds in the same
// order, without fused multiply-adds, so they give the same bits: the sound does not depend on
// the machine.
//
// This header holds declarations only: the AVX2 translation unit includes it, and an inline
// function defined here could be emitted there with AVX2 instructions and chosen by the linker
// for every caller.
namespace LstmKernels
{
constexpr int kUnits = 40;
constexpr int kGateRows = 4 * kUnits;

// weights: kGateRows x numColumns, column-major, gate blocks forget, input, output, candidate;
// the last column is the bias. extendedInput: numColumns values, the inputs, then the hidden
// state, then 1.0; the step rewrites the hidden state in place. cell: kUnits values.
using StepFunction = void (*) (const float* weights, int numColumns, float* extendedInput, float* cell) noexcept;
using PairStepFunction = void (*) (const float* weights, int numColumns, float* firstExtendedInput,
                                   float* firstCell, float* secondExtendedInput, float* secondCell) noexcept;

struct KernelSet
{
    const char* name;
    StepFunction step;
    PairStepFunction stepPair;
};

// Built for the target the plug-in is compiled for; always available.
const KernelSet& portableKernels() noexcept;

// The AVX2 build, or nullptr where it was not compiled in or the CPU (or the OS) lacks AVX2.
const KernelSet* avx2KernelsIfSupported() noexcept;

// The kernels in use: AVX2 where supported, otherwise the portable ones. Chosen on the first
// call; the processor makes that call on construction, so the audio thread only reads it.
const KernelSet& activeKernels() noexcept;

// Defined in the AVX2 translation unit; nullptr where that build is not compiled in.
const KernelSet* avx2KernelsIfBuilt() noexcept;
} // namespace LstmKernels
