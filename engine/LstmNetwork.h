#pragma once

#include "DenseLayer.h"
#include "LstmLayer.h"

// An LSTM layer of 40 units feeding a one-output dense layer; the skip connection
// around the network is the model's business.
template <int NumInputs>
class LstmNetwork
{
public:
    static constexpr int kInputs = NumInputs;

    // Runs one sample through both layers and returns the dense output.
    float process (const float* inputs) noexcept
    {
        lstmLayer.process (inputs);
        return denseLayer.process (lstmLayer.getHidden());
    }

    // The dense layer keeps no state worth clearing: its input is rewritten every sample.
    void reset() noexcept { lstmLayer.reset(); }

    DenseLayer denseLayer;
    LstmLayer<NumInputs> lstmLayer;
};
