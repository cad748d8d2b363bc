#pragma once

#include "engine/lstm/LstmNetwork.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One compressor model: an LSTM layer of 40 units, a dense layer to one
// output and a skip connection adding the input sample to that output. Networks for
// one, two and three inputs are all present; the model file's input size picks the
// one that receives weights, the extra inputs being conditioning values.
//
// The weights sit in one immutable block on the heap that copies of a model share: a
// copy costs a reference, not 80 kB, and two copies can run as a pair in one kernel call
// per block. The recurrent state is the model's own. Loading replaces the weights
// block with a new one (other copies keep theirs). Processing allocates nothing, takes
// no locks and may run in place.
class LstmModel
{
public:
    static constexpr int kUnits = LstmLayer<1>::kUnits;

    LstmModel() noexcept;

    // Parses a model file (JSON text) and loads the network its input size selects.
    // Returns true when that network received weights. Returns false, loading
    // nothing, for an input size other than 1, 2 or 3, and for a file whose arrays
    // are shorter than the layer shapes; a rejected file leaves every weight as it was
    // (a fresh model then passes its input through). The input size is stored in any
    // case. Malformed text, a missing member or a value of the wrong kind throws the
    // JSON reader's exception (nlohmann::json::exception and subclasses).
    bool loadFromJson (const void* data, std::size_t numBytes);
    bool loadFromJson (const std::string& jsonText);

    // Clears the recurrent state of the network that the owner runs: network 1 for
    // input size 1, network 2 otherwise. Weights and the conditioning ramp stay.
    void reset() noexcept;

    // Network 1, one sample at a time. Input and output may be the same array.
    void process (const float* input, float* output, int numSamples) noexcept;

    // Network 2 with the conditioning value as second input. When the value changed
    // since the previous call it ramps linearly across the block, from the previous
    // value (exclusive) to the new one (reached at the last sample).
    void processConditioned (const float* input, float conditioning, float* output, int numSamples) noexcept;

    // Network 3 with two conditioning values, held constant over the block.
    void processConditioned2 (const float* input, float conditioning1, float conditioning2,
                              float* output, int numSamples) noexcept;

    // A left and a right model, as the processor runs them: the same as process() and
    // processConditioned() on each (the same bits), both channels in one kernel call when the two
    // hold the same weights (copies of one loaded model) and stand at the same conditioning value.
    static void processPair (LstmModel& left, LstmModel& right, const float* leftInput, const float* rightInput,
                             float* leftOutput, float* rightOutput, int numSamples) noexcept;
    static void processConditionedPair (LstmModel& left, LstmModel& right, const float* leftInput,
                                        const float* rightInput, float conditioning, float* leftOutput,
                                        float* rightOutput, int numSamples) noexcept;

    // True when both run the same weights block (one is a copy of the other, both are copies of a
    // third, or neither has loaded anything) with the same input size.
    bool hasSameWeightsAs (const LstmModel& other) const noexcept
    {
        return networks == other.networks && inputSize == other.inputSize;
    }

    int getInputSize() const noexcept { return inputSize; }

    // R rows of C numbers to C rows of R numbers, C taken from the first row (and
    // shortened to the shortest row, so ragged input is never read past a row's end).
    static std::vector<std::vector<float>> transposeMatrix (const std::vector<std::vector<float>>& rows);

private:
    struct Networks
    {
        LstmNetwork<1> network1;
        LstmNetwork<2> network2;
        LstmNetwork<3> network3;
    };

    // The all-zero weights every fresh model shares.
    static const std::shared_ptr<const Networks>& emptyNetworks() noexcept;

    template <int NumInputs>
    static bool loadNetwork (const nlohmann::json& stateDict, LstmNetwork<NumInputs>& network);

    template <int NumInputs>
    static bool loadLstmWeights (const nlohmann::json& stateDict, const std::string& prefix,
                                 LstmLayer<NumInputs>& layer);

    static bool loadDenseWeights (const nlohmann::json& stateDict, const std::string& prefix, DenseLayer& layer);

    std::shared_ptr<const Networks> networks;
    int inputSize = 1;
    float lastConditioning = 0.0f;
    float conditioningStep = 0.0f;
    bool conditioningRamp = false;
    LstmNetwork<1>::State state1;
    LstmNetwork<2>::State state2;
    LstmNetwork<3>::State state3;
};
