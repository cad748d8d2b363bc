#pragma once

#include "engine/lstm/DenseLayer.h"
#include "engine/lstm/LstmLayer.h"

// The weights of an LSTM layer of 40 units feeding a one-output dense layer. The recurrent
// state is the caller's, so one set of weights can serve several channels. The skip connection
// is the model's business; the kernels add it as they write each output.
template <int NumInputs>
class LstmNetwork
{
public:
    static constexpr int kInputs = NumInputs;

    // The dense layer keeps no state: its input is the hidden values the LSTM state holds.
    using State = typename LstmLayer<NumInputs>::State;

    // Runs numSamples samples: input j of sample s is inputs[j][s], and output[s] is the network's
    // output plus inputs[0][s]. output may be inputs[0].
    void run (const LstmKernels::KernelSet& kernels, State& state, const float* const* inputs, float* output,
              int numSamples) const noexcept
    {
        kernels.run (forKernels(), state.forKernels(), inputs, output, numSamples);
    }

    // The same for two states, the weights read once for both.
    void runPair (const LstmKernels::KernelSet& kernels, State& first, State& second, const float* const* firstInputs,
                  const float* const* secondInputs, float* firstOutput, float* secondOutput, int numSamples) const noexcept
    {
        kernels.runPair (forKernels(), first.forKernels(), second.forKernels(), firstInputs, secondInputs, firstOutput,
                         secondOutput, numSamples);
    }

    DenseLayer denseLayer;
    LstmLayer<NumInputs> lstmLayer;

private:
    LstmKernels::Network forKernels() const noexcept
    {
        return { lstmLayer.getPackedWeights(), denseLayer.getWeights(), NumInputs };
    }
};
