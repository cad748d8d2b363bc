/*
 * Loads one LSTM layer and its dense output from a JSON state dictionary and steps it one sample
 * at a time in double precision. Hidden and cell state are kept across calls to step, so tests can
 * compare a model under test against it sample by sample. The constructor reads all weights; after
 * that, step must be fed the signal in order, starting from zero state.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <vector>

constexpr int kReferenceUnits = 40;
// Four gate blocks of 40 rows each, giving 160 pre-activation rows.
constexpr int kReferenceGateRows = 4 * kReferenceUnits;

// Plain double-precision forward pass straight from the file: gate blocks in the
// file's order i, f, g, o, the two biases summed, skip connection added.
class ReferenceLstm
{
public:
    explicit ReferenceLstm (const nlohmann::json& file)
    {
        const auto& stateDict = file.at ("state_dict");
        inputWeights = stateDict.at ("rec.weight_ih_l0").get<std::vector<std::vector<double>>>();
        recurrentWeights = stateDict.at ("rec.weight_hh_l0").get<std::vector<std::vector<double>>>();
        const auto biasIh = stateDict.at ("rec.bias_ih_l0").get<std::vector<double>>();
        const auto biasHh = stateDict.at ("rec.bias_hh_l0").get<std::vector<double>>();
        // Only the first row of the dense weights is read, so the model produces one output.
        denseWeights = stateDict.at ("lin.weight").at (0).get<std::vector<double>>();
        denseBias = stateDict.at ("lin.bias").at (0).get<double>();

        // Both biases are added to every pre-activation, so summing them once here gives the same
        // sums as adding each per step.
        for (int r = 0; r < kReferenceGateRows; ++r)
            bias[static_cast<size_t> (r)] = biasIh[static_cast<size_t> (r)] + biasHh[static_cast<size_t> (r)];
    }

    double step (const std::vector<double>& inputs)
    {
        std::array<double, kReferenceGateRows> pre {};

        for (size_t r = 0; r < kReferenceGateRows; ++r)
        {
            double sum = bias[r];

            // The number of inputs comes from the argument, so each input-weight row must be at
            // least that wide.
            for (size_t j = 0; j < inputs.size(); ++j)
                sum += inputWeights[r][j] * inputs[j];

            // Uses the hidden state left by the previous call; on the first call it is all zero.
            for (size_t k = 0; k < kReferenceUnits; ++k)
                sum += recurrentWeights[r][k] * hidden[k];

            pre[r] = sum;
        }

        auto sigmoid = [] (double x) { return 1.0 / (1.0 + std::exp (-x)); };
        double output = denseBias;

        // Unit k reads its gates at rows k, 40+k, 80+k and 120+k, matching the i, f, g, o block
        // order.
        for (size_t k = 0; k < kReferenceUnits; ++k)
        {
            const double inputGate = sigmoid (pre[k]);
            const double forgetGate = sigmoid (pre[kReferenceUnits + k]);
            const double candidate = std::tanh (pre[2 * kReferenceUnits + k]);
            const double outputGate = sigmoid (pre[3 * kReferenceUnits + k]);
            cell[k] = forgetGate * cell[k] + inputGate * candidate;
            hidden[k] = outputGate * std::tanh (cell[k]);
            output += denseWeights[k] * hidden[k];
        }

        // The skip connection adds the first input to the dense output, so inputs must hold at
        // least one value.
        return output + inputs[0];
    }

private:
    std::vector<std::vector<double>> inputWeights, recurrentWeights;
    std::vector<double> denseWeights;
    double denseBias = 0.0;
    std::array<double, kReferenceGateRows> bias {};
    // Both start at zero and carry over between calls. Nothing resets them, so each new signal
    // needs a new object.
    std::array<double, kReferenceUnits> hidden {}, cell {};
};
