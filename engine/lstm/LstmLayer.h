#pragma once

#include "engine/lstm/LstmKernels.h"

#include <Eigen/Dense>

#include <algorithm>

// The weights of one LSTM layer of 40 units with NumInputs inputs, all storage inside the
// object, and the state type of a channel that runs it.
//
// Every weight and bias sits in one column-major matrix: one column per input, one
// per hidden value and a last column holding the bias, which meets a constant 1.0 at
// the end of the extended input. One matrix-vector product per sample thus yields all
// 160 gate pre-activations. The loader hands the matrix over with the gate blocks as
// forget, input, output, candidate; the layer keeps it with its rows in the kernels'
// packed order (LstmKernels.h), aligned so that no vector load splits a cache line.
// The step itself (product, activations, state update) is LstmKernels' business.
template <int NumInputs>
class LstmLayer
{
public:
    static_assert (NumInputs >= 1 && NumInputs <= LstmKernels::kMaxInputs, "the kernels take one to three inputs");

    static constexpr int kUnits = 40;
    static constexpr int kGateRows = 4 * kUnits;
    static constexpr int kSigmoidRows = 3 * kUnits;
    static constexpr int kForgetRow = 0;
    static constexpr int kInputGateRow = kUnits;
    static constexpr int kOutputGateRow = 2 * kUnits;
    static constexpr int kCandidateRow = 3 * kUnits;
    static constexpr int kColumns = NumInputs + kUnits + 1;
    static constexpr int kFirstRecurrentColumn = NumInputs;
    static constexpr int kBiasColumn = kColumns - 1;
    static_assert (kUnits == LstmKernels::kUnits && kGateRows == LstmKernels::kGateRows, "the kernels' layout");

    using WeightMatrix = Eigen::Matrix<float, kGateRows, kColumns, Eigen::ColMajor>;

    // The recurrent state of one channel running a layer: the extended input (inputs, hidden
    // values, 1.0) and the cell. Weights live in the layer, which many states may share.
    struct State
    {
        State() noexcept { reset(); }

        void reset() noexcept
        {
            std::fill (std::begin (extendedInput), std::end (extendedInput), 0.0f);
            extendedInput[kBiasColumn] = 1.0f;
            std::fill (std::begin (cell), std::end (cell), 0.0f);
        }

        LstmKernels::State forKernels() noexcept { return { extendedInput, cell }; }

        float extendedInput[kColumns];
        float cell[kUnits];
    };

    LstmLayer() noexcept { std::fill (std::begin (packedWeights), std::end (packedWeights), 0.0f); }

    void setCombinedWeights (const WeightMatrix& newWeights) noexcept
    {
        LstmKernels::packWeights (newWeights.data(), kColumns, packedWeights);
    }

    // In the kernels' packed order.
    const float* getPackedWeights() const noexcept { return packedWeights; }

private:
    alignas (LstmKernels::kWeightAlignment) float packedWeights[kGateRows * kColumns];
};
