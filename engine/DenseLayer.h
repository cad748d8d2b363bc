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

    DenseLayer() noexcept { weights.setZero(); }

    void setWeights (const WeightVector& newWeights) noexcept { weights = newWeights; }
    const WeightVector& getWeights() const noexcept { return weights; }

    // hiddenAndOne: the 40 hidden values followed by 1.0.
    template <typename Derived>
    float process (const Eigen::MatrixBase<Derived>& hiddenAndOne) const noexcept
    {
        return weights.dot (hiddenAndOne);
    }

private:
    WeightVector weights;
};
