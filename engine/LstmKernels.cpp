/*
 * Runs the portable LSTM step and chooses, once, between it and the AVX2 build. A step forms the
 * gate sums tile by tile into a local array. It applies sigmoid to the forget, input and output
 * blocks and tanh to the candidate block. It then updates the cell and writes the new hidden state
 * back into the extended input. The pair step is two independent single steps.
 */
#include "LstmKernels.h"

#include "LstmActivations.h"

namespace
{
using LstmActivations::kLanes;
using LstmActivations::Packet;
using LstmKernels::kGateRows;
using LstmKernels::kUnits;

// Sigmoid covers the first three gate blocks (forget, input, output); the candidate block after
// them gets tanh instead.
constexpr int kSigmoidRows = 3 * kUnits;
constexpr int kInputGateRow = kUnits;
constexpr int kOutputGateRow = 2 * kUnits;
constexpr int kCandidateRow = 3 * kUnits;
constexpr int kGatePackets = kGateRows / kLanes;

// Rows summed at once: as many accumulators as the registers hold beside a weight and an input.
// Each row still sums its columns in column order, so the tiling never changes a result.
constexpr int largestTileDividing (int packets, int largest)
{
    for (int tile = largest; tile > 1; --tile)
        if (packets % tile == 0)
            return tile;
    return 1;
}

void stepPortable (const float* weights, int numColumns, float* extendedInput, float* cell) noexcept
{
    using namespace Eigen::internal;
    // With four-lane packets, for example, the 160 rows are 40 packets; 10 divides 40, so each
    // tile is 40 rows and the row loop runs four times. A count with no divisor from 10 down to 2
    // falls back to one packet per tile.
    constexpr int tilePackets = largestTileDividing (kGatePackets, 10);
    constexpr int tileRows = tilePackets * kLanes;

    alignas (64) float gates[kGateRows];

    for (int row = 0; row < kGateRows; row += tileRows)
    {
        Packet sums[tilePackets];
        for (int p = 0; p < tilePackets; ++p)
            sums[p] = pset1<Packet> (0.0f);

        // The weights are column-major, so one column's tile rows are contiguous; the column's
        // input is broadcast and multiplied into every packet of the tile.
        for (int column = 0; column < numColumns; ++column)
        {
            const float* columnWeights = weights + column * kGateRows + row;
            const Packet input = pset1<Packet> (extendedInput[column]);
            for (int p = 0; p < tilePackets; ++p)
                sums[p] = padd (sums[p], pmul (ploadu<Packet> (columnWeights + p * kLanes), input));
        }

        for (int p = 0; p < tilePackets; ++p)
            pstoreu (gates + row + p * kLanes, sums[p]);
    }

    LstmActivations::sigmoidBlock<kSigmoidRows> (gates, gates);
    LstmActivations::tanhBlock<kUnits> (gates + kCandidateRow, gates + kCandidateRow);

    // The hidden state sits after the inputs and before the trailing 1.0; with one input,
    // numColumns is 42 and the hidden state starts at index 1. Overwriting it here is harmless
    // because every gate sum has already read it.
    float* hidden = extendedInput + (numColumns - 1 - kUnits);
    for (int k = 0; k < kUnits; k += kLanes)
    {
        const Packet forget = ploadu<Packet> (gates + k);
        const Packet inputGate = ploadu<Packet> (gates + kInputGateRow + k);
        const Packet candidate = ploadu<Packet> (gates + kCandidateRow + k);
        // Cell becomes forget times old cell plus input gate times candidate; hidden is then the
        // output gate times tanh of the new cell.
        const Packet newCell = padd (pmul (forget, ploadu<Packet> (cell + k)), pmul (inputGate, candidate));
        pstoreu (cell + k, newCell);

        const Packet outputGate = ploadu<Packet> (gates + kOutputGateRow + k);
        pstoreu (hidden + k, pmul (outputGate, LstmActivations::tanhPacket (newCell)));
    }
}

void stepPairPortable (const float* weights, int numColumns, float* firstExtendedInput, float* firstCell,
                       float* secondExtendedInput, float* secondCell) noexcept
{
    // With 128-bit registers a shared pass holds too few accumulators per state and ran about 15 %
    // slower than two single passes, which give the same bits.
    stepPortable (weights, numColumns, firstExtendedInput, firstCell);
    stepPortable (weights, numColumns, secondExtendedInput, secondCell);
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

constexpr LstmKernels::KernelSet portableSet { "portable", stepPortable, stepPairPortable };
} // namespace

const LstmKernels::KernelSet& LstmKernels::portableKernels() noexcept { return portableSet; }

const LstmKernels::KernelSet* LstmKernels::avx2KernelsIfSupported() noexcept
{
    // Evaluated on the first call only, since the static's initialisation is thread-safe; later
    // calls return the cached pointer.
    static const KernelSet* const supported = cpuHasAvx2AndFma() ? avx2KernelsIfBuilt() : nullptr;
    return supported;
}

const LstmKernels::KernelSet& LstmKernels::activeKernels() noexcept
{
    // Both calls to avx2KernelsIfSupported return its cached value, so the CPU check runs once.
    static const KernelSet& chosen = avx2KernelsIfSupported() != nullptr ? *avx2KernelsIfSupported() : portableSet;
    return chosen;
}
