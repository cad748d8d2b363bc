#pragma once

#include "engine/lstm/LstmKernels.h"

#include <Eigen/Dense>

#include <algorithm>

// Dense layer from the 40 hidden values of the LSTM layer to one output: 40 weights and
// a bias, aligned for the kernels, which run it (LstmKernels.h).
class DenseLayer
{
public:
    static constexpr int kInputs = 40;
    static constexpr int kBiasIndex = kInputs;

    using WeightVector = Eigen::Matrix<float, kInputs + 1, 1>;

    DenseLayer() noexcept { std::fill (std::begin (weights), std::end (weights), 0.0f); }

    void setWeights (const WeightVector& newWeights) noexcept { std::copy_n (newWeights.data(), kInputs + 1, weights); }

    // The 40 weights followed by the bias.
    const float* getWeights() const noexcept { return weights; }

private:
    // Padded to a whole number of 512-bit vectors.
    alignas (LstmKernels::kWeightAlignment) float weights[48];
};
