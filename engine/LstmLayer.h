#pragma once

#include "LstmActivations.h"
#include "LstmKernels.h"

#include <Eigen/Dense>

// The weights of one LSTM layer of 40 units with NumInputs inputs, all storage inside the
// object, and the state type of a channel that runs it.
//
// Every weight and bias sits in one column-major matrix: one column per input, one
// per hidden value and a last column holding the bias, which meets a constant 1.0 at
// the end of the extended input. One matrix-vector product per sample thus yields all
// 160 gate pre-activations. The gate blocks are stored as forget, input, output,
// candidate so the three sigmoid blocks form one contiguous run and tanh comes last.
// The step itself (product, activations, state update) is LstmKernels' business.
template <int NumInputs>
class LstmLayer
{
public:
    static_assert (NumInputs >= 1, "an LSTM layer needs at least one input");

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
    using ExtendedInput = Eigen::Matrix<float, kColumns, 1>;
    using UnitVector = Eigen::Matrix<float, kUnits, 1>;

    // The recurrent state of one channel running a layer: the extended input (inputs, hidden
    // values, 1.0) and the cell. Weights live in the layer, which many states may share.
    struct State
    {
        State() noexcept { reset(); }

        void reset() noexcept
        {
            extendedInput.setZero();
            extendedInput[kBiasColumn] = 1.0f;
            cell.setZero();
        }

        auto getHidden() const noexcept { return extendedInput.template segment<kUnits> (kFirstRecurrentColumn); }

        // The hidden values followed by the constant 1.0, as the dense layer reads them.
        auto getHiddenAndOne() const noexcept { return extendedInput.template tail<kUnits + 1>(); }

        ExtendedInput extendedInput;
        UnitVector cell;
    };

    LstmLayer() noexcept { combinedWeights.setZero(); }

    void setCombinedWeights (const WeightMatrix& newWeights) noexcept { combinedWeights = newWeights; }
    const WeightMatrix& getCombinedWeights() const noexcept { return combinedWeights; }

    // Advances a state by one sample; inputs holds NumInputs values.
    void process (State& state, const float* inputs) const noexcept
    {
        for (int j = 0; j < NumInputs; ++j)
            state.extendedInput[j] = inputs[j];

        LstmKernels::activeKernels().step (combinedWeights.data(), kColumns, state.extendedInput.data(), state.cell.data());
    }

    // Advances two states by one sample each, reading the weights once for both.
    void processPair (State& first, State& second, const float* firstInputs, const float* secondInputs) const noexcept
    {
        for (int j = 0; j < NumInputs; ++j)
        {
            first.extendedInput[j] = firstInputs[j];
            second.extendedInput[j] = secondInputs[j];
        }

        LstmKernels::activeKernels().stepPair (combinedWeights.data(), kColumns, first.extendedInput.data(),
                                               first.cell.data(), second.extendedInput.data(), second.cell.data());
    }

private:
    WeightMatrix combinedWeights;
};
