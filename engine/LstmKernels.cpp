#include "LstmKernels.h"

#include "LstmActivations.h"

namespace
{
using LstmActivations::kLanes;
using LstmActivations::Packet;
using LstmKernels::kGateRows;
using LstmKernels::kUnits;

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

template <int NumStates>
void stepStates (const float* weights, int numColumns, float* const* extendedInputs, float* const* cells) noexcept
{
    using namespace Eigen::internal;
    constexpr int tilePackets = largestTileDividing (kGatePackets, NumStates == 1 ? 10 : 4);
    constexpr int tileRows = tilePackets * kLanes;

    alignas (64) float gates[NumStates][kGateRows];

    for (int row = 0; row < kGateRows; row += tileRows)
    {
        Packet sums[NumStates][tilePackets];
        for (int state = 0; state < NumStates; ++state)
            for (int p = 0; p < tilePackets; ++p)
                sums[state][p] = pset1<Packet> (0.0f);

        for (int column = 0; column < numColumns; ++column)
        {
            const float* columnWeights = weights + column * kGateRows + row;
            Packet tileWeights[tilePackets];
            for (int p = 0; p < tilePackets; ++p)
                tileWeights[p] = ploadu<Packet> (columnWeights + p * kLanes);

            for (int state = 0; state < NumStates; ++state)
            {
                const Packet input = pset1<Packet> (extendedInputs[state][column]);
                for (int p = 0; p < tilePackets; ++p)
                    sums[state][p] = padd (sums[state][p], pmul (tileWeights[p], input));
            }
        }

        for (int state = 0; state < NumStates; ++state)
            for (int p = 0; p < tilePackets; ++p)
                pstoreu (gates[state] + row + p * kLanes, sums[state][p]);
    }

    const int firstHiddenColumn = numColumns - 1 - kUnits;

    for (int state = 0; state < NumStates; ++state)
    {
        float* stateGates = gates[state];
        LstmActivations::sigmoidBlock<kSigmoidRows> (stateGates, stateGates);
        LstmActivations::tanhBlock<kUnits> (stateGates + kCandidateRow, stateGates + kCandidateRow);

        float* cell = cells[state];
        float* hidden = extendedInputs[state] + firstHiddenColumn;

        for (int k = 0; k < kUnits; k += kLanes)
        {
            const Packet forget = ploadu<Packet> (stateGates + k);
            const Packet inputGate = ploadu<Packet> (stateGates + kInputGateRow + k);
            const Packet candidate = ploadu<Packet> (stateGates + kCandidateRow + k);
            const Packet newCell = padd (pmul (forget, ploadu<Packet> (cell + k)), pmul (inputGate, candidate));
            pstoreu (cell + k, newCell);

            const Packet outputGate = ploadu<Packet> (stateGates + kOutputGateRow + k);
            pstoreu (hidden + k, pmul (outputGate, LstmActivations::tanhPacket (newCell)));
        }
    }
}

void stepPortable (const float* weights, int numColumns, float* extendedInput, float* cell) noexcept
{
    float* const inputs[] = { extendedInput };
    float* const cells[] = { cell };
    stepStates<1> (weights, numColumns, inputs, cells);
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
    static const KernelSet* const supported = cpuHasAvx2AndFma() ? avx2KernelsIfBuilt() : nullptr;
    return supported;
}

const LstmKernels::KernelSet& LstmKernels::activeKernels() noexcept
{
    static const KernelSet& chosen = avx2KernelsIfSupported() != nullptr ? *avx2KernelsIfSupported() : portableSet;
    return chosen;
}
