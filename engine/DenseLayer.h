#pragma once

#include <Eigen/Dense>

// Dense layer from the 40 hidden values of the LSTM layer to one output. The bias is
// the last weight and meets a constant 1.0 at the end of the extended input.
class DenseLayer
{
public:
    static constexpr int kInputs = 40;
    static constexpr int kBiasIndex = kInputs;

    using WeightVector = Eigen::Matrix<float, kInputs + 1, 1>;

    DenseLayer() noexcept
    {
        extendedInput.setZero();
        extendedInput[kBiasIndex] = 1.0f;
        weights.setZero();
    }

    void setWeights (const WeightVector& newWeights) noexcept { weights = newWeights; }
    const WeightVector& getWeights() const noexcept { return weights; }
    float getOutput() const noexcept { return output; }

    template <typename Derived>
    float process (const Eigen::MatrixBase<Derived>& hidden) noexcept
    {
        extendedInput.template head<kInputs>() = hidden;
        output = weights.dot (extendedInput);
        return output;
    }

private:
    float output = 0.0f;
    WeightVector extendedInput;
    WeightVector weights;
};
