#pragma once

#include "LstmActivations.h"

#include <Eigen/Dense>

// One LSTM layer of 40 units with NumInputs inputs, all storage inside the object.
//
// Every weight and bias sits in one column-major matrix: one column per input, one
// per hidden value and a last column holding the bias, which meets a constant 1.0 at
// the end of the extended input. One matrix-vector product per sample thus yields all
// 160 gate pre-activations. The gate blocks are stored as forget, input, output,
// candidate so the three sigmoid blocks form one contiguous run and tanh comes last.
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

    using WeightMatrix = Eigen::Matrix<float, kGateRows, kColumns, Eigen::ColMajor>;
    using ExtendedInput = Eigen::Matrix<float, kColumns, 1>;
    using GateVector = Eigen::Matrix<float, kGateRows, 1>;
    using UnitVector = Eigen::Matrix<float, kUnits, 1>;

    LstmLayer() noexcept
    {
        combinedWeights.setZero();
        gates.setZero();
        activations.setZero();
        reset();
    }

    void setCombinedWeights (const WeightMatrix& newWeights) noexcept { combinedWeights = newWeights; }
    const WeightMatrix& getCombinedWeights() const noexcept { return combinedWeights; }
    const UnitVector& getHidden() const noexcept { return hidden; }

    // Advances the layer by one sample; inputs holds NumInputs values.
    void process (const float* inputs) noexcept
    {
        for (int j = 0; j < NumInputs; ++j)
            extendedInput[j] = inputs[j];

        gates.noalias() = combinedWeights * extendedInput;

        LstmActivations::sigmoidBlock<kSigmoidRows> (gates.data(), activations.data());
        LstmActivations::tanhBlock<kUnits> (gates.data() + kCandidateRow, candidate.data());

        const auto forget = activations.template segment<kUnits> (kForgetRow).array();
        const auto inputGate = activations.template segment<kUnits> (kInputGateRow).array();
        cell.array() = forget * cell.array() + inputGate * candidate.array();

        // The candidate rows of the activations are free now and hold tanh of the cell.
        auto cellTanh = activations.template segment<kUnits> (kCandidateRow);
        LstmActivations::tanhBlock<kUnits> (cell.data(), cellTanh.data());
        hidden.array() = activations.template segment<kUnits> (kOutputGateRow).array() * cellTanh.array();

        extendedInput.template segment<kUnits> (kFirstRecurrentColumn) = hidden;
    }

    // Clears the recurrent state; weights stay.
    void reset() noexcept
    {
        extendedInput.setZero();
        extendedInput[kBiasColumn] = 1.0f;
        hidden.setZero();
        candidate.setZero();
        cell.setZero();
    }

private:
    UnitVector hidden;
    WeightMatrix combinedWeights;
    ExtendedInput extendedInput;
    GateVector gates;
    GateVector activations;
    UnitVector candidate;
    UnitVector cell;
};
