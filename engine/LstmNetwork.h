#pragma once

#include "DenseLayer.h"
#include "LstmLayer.h"

// The weights of an LSTM layer of 40 units feeding a one-output dense layer; the skip
// connection around the network is the model's business. The recurrent state is the
// caller's, so one set of weights can serve several channels.
template <int NumInputs>
class LstmNetwork
{
public:
    static constexpr int kInputs = NumInputs;

    // The dense layer keeps no state: its input is the hidden values the LSTM state holds.
    using State = typename LstmLayer<NumInputs>::State;

    // Runs one sample through both layers and returns the dense output.
    float process (State& state, const float* inputs) const noexcept
    {
        lstmLayer.process (state, inputs);
        return denseLayer.process (state.getHiddenAndOne());
    }

    // Runs one sample of each of two states, the LSTM step of both in one pass over the weights.
    void processPair (State& first, State& second, const float* firstInputs, const float* secondInputs,
                      float& firstOutput, float& secondOutput) const noexcept
    {
        lstmLayer.processPair (first, second, firstInputs, secondInputs);
        firstOutput = denseLayer.process (first.getHiddenAndOne());
        secondOutput = denseLayer.process (second.getHiddenAndOne());
    }

    DenseLayer denseLayer;
    LstmLayer<NumInputs> lstmLayer;
};
