/*
 * Runs the LSTM layer and its dense output over blocks of samples, and picks which kernel set does
 * the work. packWeights reorders each weight column so that a packet of gate rows holds
 * consecutive units of one gate. stepPortable multiplies those packed columns by the extended
 * input (inputs, hidden values, a trailing 1.0) into gate sums, applies the activations and writes
 * the new cell and hidden values back into the state. runStatesPortable adds the dense output to
 * the first input as a skip path. activeKernels chooses the widest set this CPU and build support
 * on first use and keeps it in an atomic pointer that setActiveKernels can replace.
 */
#include "engine/lstm/LstmKernels.h"

#include "engine/lstm/LstmActivations.h"

#include <atomic>

namespace
{
using LstmActivations::kLanes;
using LstmActivations::Packet;
using LstmKernels::kGateRows;
using LstmKernels::kGroupUnits;
using LstmKernels::kUnits;

// Each aligned packet load below reads kLanes gate rows at once, so the gate rows are walked in
// packets.
constexpr int kGatePackets = kGateRows / kLanes;
static_assert (kGroupUnits % kLanes == 0 && kUnits % kLanes == 0, "whole packets per group");

// Row of gate `gate` of unit `unit` in the packed layout (LstmKernels.h).
constexpr int packedRow (int gate, int unit)
{
    const int groupStart = unit - unit % kGroupUnits;
    // A last group shorter than kGroupUnits holds only the remaining units, so its four gate
    // blocks pack tightly without gaps.
    const int groupUnits = kUnits - groupStart < kGroupUnits ? kUnits - groupStart : kGroupUnits;
    // Units of a group sit gate by gate: were kGroupUnits 8, gate 1 of unit 10 would have
    // groupStart 8 and, with at least 8 units left, row 32 + 8 + 2 = 42.
    return 4 * groupStart + gate * groupUnits + unit - groupStart;
}

// The candidate row of the last unit must be the final row, so the packing leaves no row unused.
static_assert (packedRow (LstmKernels::kCandidateGate, kUnits - 1) == kGateRows - 1, "the layout fills the rows");

// Rows summed at once: as many accumulators as the registers hold beside a weight and an input.
constexpr int largestTileDividing (int packets, int largest)
{
    // E.g. 40 packets with largest 10 give 10, 42 give 7, and a prime such as 37 falls through to
    // 1.
    for (int tile = largest; tile > 1; --tile)
        if (packets % tile == 0)
            return tile;
    return 1;
}

template <int NumInputs>
void stepPortable (const float* weights, float* extendedInput, float* cell) noexcept
{
    using namespace Eigen::internal;
    constexpr int numColumns = NumInputs + kUnits + 1;
    constexpr int tilePackets = largestTileDividing (kGatePackets, 10);
    constexpr int tileRows = tilePackets * kLanes;

    // Aligned to 64 bytes, so the pload calls below are aligned at any packet width up to 512
    // bits.
    alignas (64) float gates[kGateRows];

    for (int row = 0; row < kGateRows; row += tileRows)
    {
        Packet sums[tilePackets];
        for (int p = 0; p < tilePackets; ++p)
            sums[p] = pset1<Packet> (0.0f);

        // Weights are column-major: column c, row r sits at c × kGateRows + r, and each column
        // adds its input times kLanes rows per accumulator.
        for (int column = 0; column < numColumns; ++column)
        {
            // pload is an aligned load, so network.weights must be packet-aligned; row and p ×
            // kLanes keep every offset a multiple of kLanes.
            const float* columnWeights = weights + column * kGateRows + row;
            const Packet input = pset1<Packet> (extendedInput[column]);
            for (int p = 0; p < tilePackets; ++p)
                sums[p] = padd (sums[p], pmul (pload<Packet> (columnWeights + p * kLanes), input));
        }

        for (int p = 0; p < tilePackets; ++p)
            pstore (gates + row + p * kLanes, sums[p]);
    }

    // Hidden values are overwritten only after every gate sum has read the previous ones, so the
    // next step uses this step's hidden state.
    float* hidden = extendedInput + NumInputs;
    for (int unit = 0; unit < kUnits; unit += kLanes)
    {
        // Because group sizes are whole packets, packedRow of a unit that is a multiple of kLanes
        // starts kLanes consecutive units of that gate.
        const Packet forget = LstmActivations::sigmoidPacket (pload<Packet> (gates + packedRow (LstmKernels::kForgetGate, unit)));
        const Packet inputGate = LstmActivations::sigmoidPacket (pload<Packet> (gates + packedRow (LstmKernels::kInputGate, unit)));
        const Packet outputGate = LstmActivations::sigmoidPacket (pload<Packet> (gates + packedRow (LstmKernels::kOutputGate, unit)));
        const Packet candidate = LstmActivations::tanhPacket (pload<Packet> (gates + packedRow (LstmKernels::kCandidateGate, unit)));

        // The new cell is forget × cell + input gate × candidate, and the hidden value is the
        // output gate × tanh of that cell.
        const Packet newCell = padd (pmul (forget, ploadu<Packet> (cell + unit)), pmul (inputGate, candidate));
        pstoreu (cell + unit, newCell);
        pstoreu (hidden + unit, pmul (outputGate, LstmActivations::tanhPacket (newCell)));
    }
}

// hiddenAndOne: the 40 hidden values, then the extended input's trailing 1.0, which meets the bias.
// The linear-algebra library's dot product fixes the order of the sum; the vector builds follow it.
float denseOutput (const float* dense, const float* hiddenAndOne) noexcept
{
    using Vector = Eigen::Matrix<float, kUnits + 1, 1>;
    // The dense weights followed by the bias, dotted with the hidden values followed by 1.0.
    return Eigen::Map<const Vector> (dense).dot (Eigen::Map<const Vector> (hiddenAndOne));
}

template <int NumInputs, int NumStates>
void runStatesPortable (const LstmKernels::Network& network, const LstmKernels::State (&states)[NumStates],
                        const float* const* const (&inputs)[NumStates], float* const (&outputs)[NumStates], int numSamples) noexcept
{
    for (int s = 0; s < numSamples; ++s)
    {
        // With 128-bit registers a shared pass over the weights holds too few accumulators per state:
        // the pair runs as two single steps, which also gives each state its own run's bits.
        for (int state = 0; state < NumStates; ++state)
        {
            const float skip = inputs[state][0][s];
            for (int j = 0; j < NumInputs; ++j)
                states[state].extendedInput[j] = inputs[state][j][s];

            stepPortable<NumInputs> (network.weights, states[state].extendedInput, states[state].cell);
            // This relies on the extended input ending in 1.0 after the hidden values, so that the
            // 1.0 meets the bias.
            outputs[state][s] = denseOutput (network.dense, states[state].extendedInput + NumInputs) + skip;
        }
    }
}

template <int NumStates>
void runAnyInputsPortable (const LstmKernels::Network& network, const LstmKernels::State (&states)[NumStates],
                           const float* const* const (&inputs)[NumStates], float* const (&outputs)[NumStates], int numSamples) noexcept
{
    // A count other than 1 or 2 runs the three-input step and reads three input channels.
    switch (network.numInputs)
    {
        case 1: runStatesPortable<1> (network, states, inputs, outputs, numSamples); break;
        case 2: runStatesPortable<2> (network, states, inputs, outputs, numSamples); break;
        default: runStatesPortable<3> (network, states, inputs, outputs, numSamples); break;
    }
}

void runPortable (const LstmKernels::Network& network, LstmKernels::State state, const float* const* inputs, float* output,
                  int numSamples) noexcept
{
    // The states are const yet their buffers are written, so State carries pointers, and this copy
    // still updates the caller's cell and hidden values.
    const LstmKernels::State states[1] = { state };
    const float* const* const channelInputs[1] = { inputs };
    float* const outputs[1] = { output };
    runAnyInputsPortable (network, states, channelInputs, outputs, numSamples);
}

void runPairPortable (const LstmKernels::Network& network, LstmKernels::State first, LstmKernels::State second,
                      const float* const* firstInputs, const float* const* secondInputs, float* firstOutput,
                      float* secondOutput, int numSamples) noexcept
{
    const LstmKernels::State states[2] = { first, second };
    const float* const* const channelInputs[2] = { firstInputs, secondInputs };
    float* const outputs[2] = { firstOutput, secondOutput };
    runAnyInputsPortable (network, states, channelInputs, outputs, numSamples);
}

bool cpuHasAvx2AndFma() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    // Also checks that the OS saves the AVX registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

bool cpuHasAvx512() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    // Also checks that the OS saves the 512-bit and mask registers.
    __builtin_cpu_init();
    return cpuHasAvx2AndFma() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
           && __builtin_cpu_supports ("avx512vl");
#else
    return false;
#endif
}

constexpr LstmKernels::KernelSet portableSet { "portable", runPortable, runPairPortable };

std::atomic<const LstmKernels::KernelSet*> chosenKernels { nullptr };
} // namespace

void LstmKernels::packWeights (const float* layerOrder, int numColumns, float* packed) noexcept
{
    // The packed array must hold numColumns × kGateRows floats; each column keeps its place and
    // only its rows move.
    for (int column = 0; column < numColumns; ++column)
        for (int gate = 0; gate < 4; ++gate)
            for (int unit = 0; unit < kUnits; ++unit)
                packed[column * kGateRows + packedRow (gate, unit)] = layerOrder[column * kGateRows + gate * kUnits + unit];
}

const LstmKernels::KernelSet& LstmKernels::portableKernels() noexcept { return portableSet; }

const LstmKernels::KernelSet* LstmKernels::avx2KernelsIfSupported() noexcept
{
    // The function-local static probes the CPU once; the result is null when the CPU lacks AVX2 or
    // FMA, otherwise it is whatever avx2KernelsIfBuilt returns.
    static const KernelSet* const supported = cpuHasAvx2AndFma() ? avx2KernelsIfBuilt() : nullptr;
    return supported;
}

const LstmKernels::KernelSet* LstmKernels::avx512KernelsIfSupported() noexcept
{
    static const KernelSet* const supported = cpuHasAvx512() ? avx512KernelsIfBuilt() : nullptr;
    return supported;
}

const LstmKernels::KernelSet& LstmKernels::kernelsForThisCpu() noexcept
{
    // Prefers the 512-bit set, then AVX2, then the portable set, decided on the first call.
    static const KernelSet& best = avx512KernelsIfSupported() != nullptr ? *avx512KernelsIfSupported()
                                   : avx2KernelsIfSupported() != nullptr ? *avx2KernelsIfSupported()
                                                                         : portableSet;
    return best;
}

const LstmKernels::KernelSet& LstmKernels::activeKernels() noexcept
{
    // Once a set is installed, every later call takes this path.
    if (const auto* chosen = chosenKernels.load (std::memory_order_acquire))
        return *chosen;

    const KernelSet& best = kernelsForThisCpu();
    const KernelSet* expected = nullptr;
    // The set is installed only if the pointer is still null, so a concurrent setActiveKernels
    // keeps its choice; the reload returns whichever set is in place.
    chosenKernels.compare_exchange_strong (expected, &best, std::memory_order_acq_rel);
    return *chosenKernels.load (std::memory_order_acquire);
}

void LstmKernels::setActiveKernels (const KernelSet& kernels) noexcept
{
    // Replaces any earlier choice, the automatic one included; only the address is kept, so the
    // set must outlive its use.
    chosenKernels.store (&kernels, std::memory_order_release);
}
