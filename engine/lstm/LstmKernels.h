#pragma once

// The hot loop of a 40-unit LSTM network: per sample the gate products, activations, cell and
// hidden update, the one-output dense layer and the skip connection, for a whole block. One
// call runs one state, or two states over the same weights (the left and right compressor
// models), the two steps of each sample in turn.
//
// There is a portable build of the kernels and, on x86-64, builds for AVX2 and AVX-512. The choice
// is made once, from the CPU's features; a block costs one indirect call. All builds do the same
// multiplies and adds in the same order, without fused multiply-adds, so they give the same bits:
// the sound does not depend on the machine (and the whole chain, whose output moves far more than
// one rounding of a network's output, sounds the same everywhere). A pair gives each state the
// bits of its own single run.
//
// This header holds declarations and constants only: the vector translation units include it,
// and an inline function defined here could be emitted there with their instructions and chosen
// by the linker for every caller.
namespace LstmKernels
{
constexpr int kUnits = 40;
constexpr int kGateRows = 4 * kUnits;
constexpr int kMaxInputs = 3;

// Alignment of the weight block: a 512-bit load never splits a cache line.
constexpr int kWeightAlignment = 64;

// Row order of the packed weights. The units come in groups of 16, 16 and 8 (the widest vector
// and what is left); a group holds the forget, input, output and candidate rows of its units, in
// unit order. So one 512-bit register holds one gate of 16 units, and the last group's forget and
// input gates (or output and candidate gates) share one register.
constexpr int kGroupUnits = 16;
constexpr int kForgetGate = 0;
constexpr int kInputGate = 1;
constexpr int kOutputGate = 2;
constexpr int kCandidateGate = 3;

// Copies a weight matrix from the layer order (column-major, kGateRows rows per column: the forget,
// input, output and candidate blocks of 40 rows each) into the packed order.
void packWeights (const float* layerOrder, int numColumns, float* packed) noexcept;

// What a kernel reads of a network with numInputs inputs.
// weights: kGateRows x (numInputs + kUnits + 1), column-major, rows in the packed order above,
// kWeightAlignment-aligned; columns: the inputs, the 40 hidden values, the bias.
// dense: the 40 dense weights, then the dense bias, kWeightAlignment-aligned.
struct Network
{
    const float* weights;
    const float* dense;
    int numInputs;
};

// The recurrent state of one channel. extendedInput: the inputs, the 40 hidden values, then 1.0;
// cell: the 40 cell values.
struct State
{
    float* extendedInput;
    float* cell;
};

// Runs numSamples samples: input j of sample s is inputs[j][s]; output[s] is the dense output
// plus inputs[0][s]. output may be inputs[0] (each sample is read before its output is written).
using RunFunction = void (*) (const Network& network, State state, const float* const* inputs, float* output,
                              int numSamples) noexcept;
using RunPairFunction = void (*) (const Network& network, State first, State second, const float* const* firstInputs,
                                  const float* const* secondInputs, float* firstOutput, float* secondOutput,
                                  int numSamples) noexcept;

struct KernelSet
{
    const char* name;
    RunFunction run;
    RunPairFunction runPair;
};

// Built for the target the plug-in is compiled for; always available.
const KernelSet& portableKernels() noexcept;

// A vector build, or nullptr where it was not compiled in or the CPU (or the OS) lacks it.
const KernelSet* avx2KernelsIfSupported() noexcept;
const KernelSet* avx512KernelsIfSupported() noexcept;

// The best build this CPU supports: AVX-512, else AVX2, else portable.
const KernelSet& kernelsForThisCpu() noexcept;

// The kernels in use: kernelsForThisCpu() unless a test or benchmark chose others. The processor
// calls this on construction, so the CPU check never runs on the audio thread.
const KernelSet& activeKernels() noexcept;

// For tests and benchmarks that compare the builds: makes kernels the active set. Not while audio
// runs elsewhere.
void setActiveKernels (const KernelSet& kernels) noexcept;

// Defined in the vector translation units; nullptr where that build is not compiled in.
const KernelSet* avx2KernelsIfBuilt() noexcept;
const KernelSet* avx512KernelsIfBuilt() noexcept;
} // namespace LstmKernels
