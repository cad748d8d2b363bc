/*
 * Loads weights for a small recurrent network from a JSON state dictionary and runs them over
 * blocks of audio samples. loadFromJson reads the input size, copies the current shared weights
 * block, and fills the selected network. It does so through loadNetwork, which calls
 * loadLstmWeights (transpose, gate reorder, bias sum) and then loadDenseWeights, and it swaps the
 * new block in only on success. The process methods hand the input and per-sample conditioning
 * arrays, chunk by chunk, to the kernels that LstmKernels::activeKernels returns.
 * lastConditioning, conditioningStep and conditioningRamp persist between calls, so each call's
 * ramp starts where the previous one ended, and the pair methods keep both models' copies of them
 * equal.
 */
#include "engine/lstm/LstmModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

namespace
{
// Gate rows per weight column, taken from the one-input layer; callers use it as the minimum
// length of every weight column and bias.
constexpr int kGateRows = LstmLayer<1>::kGateRows;

// Model files list the gate blocks as input, forget, candidate, output.
constexpr int kFileInputGateRow = 0;
// Block offsets in file order; with 40 units these are 0, 40, 80 and 120.
constexpr int kFileForgetRow = LstmModel::kUnits;
constexpr int kFileCandidateRow = 2 * LstmModel::kUnits;
constexpr int kFileOutputGateRow = 3 * LstmModel::kUnits;

// True when there are at least minRows rows and each of them has at least minColumns numbers.
bool hasShape (const std::vector<std::vector<float>>& rows, std::size_t minRows, std::size_t minColumns)
{
    // Checking the count first keeps rows.begin() + minRows within the vector.
    if (rows.size() < minRows)
        return false;

    // Only the first minRows rows are checked; further rows and longer rows are allowed and
    // ignored.
    return std::all_of (rows.begin(), rows.begin() + static_cast<std::ptrdiff_t> (minRows),
                        [minColumns] (const auto& row) { return row.size() >= minColumns; });
}

// Writes 160 gate values given in file order into one column, reordered into the
// layer's forget, input, output, candidate blocks.
template <typename Matrix>
void setGateColumn (Matrix& weights, int column, const std::vector<float>& fileOrderValues)
{
    using Layer = LstmLayer<1>;

    // Needs at least 4 * kUnits values, which every caller checks first. Example with 40 units, k
    // = 3: file entry 43 (forget) goes to row kForgetRow + 3, and entry 3 (input gate) goes to row
    // kInputGateRow + 3.
    for (int k = 0; k < LstmModel::kUnits; ++k)
    {
        weights (Layer::kForgetRow + k, column) = fileOrderValues[static_cast<std::size_t> (kFileForgetRow + k)];
        weights (Layer::kInputGateRow + k, column) = fileOrderValues[static_cast<std::size_t> (kFileInputGateRow + k)];
        weights (Layer::kOutputGateRow + k, column) = fileOrderValues[static_cast<std::size_t> (kFileOutputGateRow + k)];
        weights (Layer::kCandidateRow + k, column) = fileOrderValues[static_cast<std::size_t> (kFileCandidateRow + k)];
    }
}
} // namespace

bool LstmModel::loadFromJson (const void* data, std::size_t numBytes)
{
    // The length comes from numBytes, so the data needs no terminating zero.
    return loadFromJson (std::string (static_cast<const char*> (data), numBytes));
}

// Fresh models all point at one shared zero block, so they allocate nothing here and compare equal
// in hasSameWeightsAs.
LstmModel::LstmModel() noexcept : networks (emptyNetworks()) {}

const std::shared_ptr<const LstmModel::Networks>& LstmModel::emptyNetworks() noexcept
{
    // A function-local static, built once on first use and kept until exit.
    static const std::shared_ptr<const Networks> empty = std::make_shared<const Networks>();
    return empty;
}

bool LstmModel::loadFromJson (const std::string& jsonText)
{
    // Parse errors throw instead of yielding a discarded value, and comments in the text are
    // rejected.
    const auto root = nlohmann::json::parse (jsonText, nullptr, /*allow_exceptions*/ true, /*ignore_comments*/ false);

    // Of the architecture description only the input size matters: the rest is fixed by the class.
    inputSize = root.at (nlohmann::json::json_pointer ("/model_data/input_size")).get<int>();

    // inputSize is already stored when this returns, so reset() and hasSameWeightsAs see the
    // rejected size.
    if (inputSize < 1 || inputSize > 3)
        return false;

    // A new block, never the shared one: copies of this model keep the weights they have. A
    // file rejected half-way leaves this block, and with it any mix of old and new weights, behind.
    auto updated = std::make_shared<Networks> (*networks);
    const auto& stateDict = root.at ("state_dict");

    // Only the selected network is overwritten; the other two keep the values copied from the
    // previous block.
    const bool loaded = inputSize == 1   ? loadNetwork (stateDict, updated->network1)
                        : inputSize == 2 ? loadNetwork (stateDict, updated->network2)
                                         : loadNetwork (stateDict, updated->network3);
    // Copies that still hold the old pointer keep running the old weights.
    if (loaded)
        networks = std::move (updated);

    return loaded;
}

template <int NumInputs>
bool LstmModel::loadNetwork (const nlohmann::json& stateDict, LstmNetwork<NumInputs>& network)
{
    // The && skips the dense layer when the LSTM layer fails; a dense failure after LSTM success
    // still discards the whole new block.
    return loadLstmWeights (stateDict, "rec.", network.lstmLayer) && loadDenseWeights (stateDict, "lin.", network.denseLayer);
}

template <int NumInputs>
bool LstmModel::loadLstmWeights (const nlohmann::json& stateDict, const std::string& prefix, LstmLayer<NumInputs>& layer)
{
    using Layer = LstmLayer<NumInputs>;

    // The stored matrices hold one row per gate row; transposing gives one row per input (or per
    // unit), each holding all gate values for that column, as setGateColumn reads them.
    const auto inputWeights = transposeMatrix (stateDict.at (prefix + "weight_ih_l0").get<std::vector<std::vector<float>>>());
    const auto recurrentWeights = transposeMatrix (stateDict.at (prefix + "weight_hh_l0").get<std::vector<std::vector<float>>>());
    const auto inputBias = stateDict.at (prefix + "bias_ih_l0").get<std::vector<float>>();
    // Not const: the input-side bias is summed into it below.
    auto bias = stateDict.at (prefix + "bias_hh_l0").get<std::vector<float>>();

    // Example: for NumInputs = 2 the input weights need at least 2 rows of kGateRows numbers, and
    // the recurrent weights need kUnits such rows.
    if (! hasShape (inputWeights, NumInputs, kGateRows)
        || ! hasShape (recurrentWeights, kUnits, kGateRows)
        || inputBias.size() < kGateRows
        || bias.size() < kGateRows)
        return false;

    // Column layout: inputs 0..NumInputs-1, recurrent columns from kFirstRecurrentColumn, then the
    // bias column.
    typename Layer::WeightMatrix combined;

    for (int j = 0; j < NumInputs; ++j)
        setGateColumn (combined, j, inputWeights[static_cast<std::size_t> (j)]);

    for (int k = 0; k < kUnits; ++k)
        setGateColumn (combined, Layer::kFirstRecurrentColumn + k, recurrentWeights[static_cast<std::size_t> (k)]);

    // Both biases are added to the same gate sums, so one column holding their sum stands in for
    // both.
    for (std::size_t r = 0; r < kGateRows; ++r)
        bias[r] += inputBias[r];

    setGateColumn (combined, Layer::kBiasColumn, bias);

    layer.setCombinedWeights (combined);
    return true;
}

bool LstmModel::loadDenseWeights (const nlohmann::json& stateDict, const std::string& prefix, DenseLayer& layer)
{
    // Only the first row and its first kInputs numbers are used, with the first bias entry.
    const auto weightRows = stateDict.at (prefix + "weight").get<std::vector<std::vector<float>>>();
    const auto bias = stateDict.at (prefix + "bias").get<std::vector<float>>();

    if (! hasShape (weightRows, 1, DenseLayer::kInputs) || bias.empty())
        return false;

    DenseLayer::WeightVector weights;

    for (int k = 0; k < DenseLayer::kInputs; ++k)
        weights[k] = weightRows.front()[static_cast<std::size_t> (k)];

    // The bias sits in the same vector as the weights, at kBiasIndex.
    weights[DenseLayer::kBiasIndex] = bias.front();

    layer.setWeights (weights);
    return true;
}

std::vector<std::vector<float>> LstmModel::transposeMatrix (const std::vector<std::vector<float>>& rows)
{
    if (rows.empty())
        return {};

    // Example: {{1,2,3},{4,5}} gives 2 columns and returns {{1,4},{2,5}}; an empty first row gives
    // an empty result.
    std::size_t numColumns = rows.front().size();

    for (const auto& row : rows)
        numColumns = std::min (numColumns, row.size());

    std::vector<std::vector<float>> columns (numColumns, std::vector<float> (rows.size()));

    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < numColumns; ++c)
            columns[c][r] = rows[r][c];

    return columns;
}

void LstmModel::reset() noexcept
{
    if (inputSize == 1)
        state1.reset();
    else
        state2.reset();
}

namespace
{
// Conditioning values are handed to the kernels as arrays, a stack chunk at a time.
constexpr int kConditioningChunk = 64;
} // namespace

void LstmModel::process (const float* input, float* output, int numSamples) noexcept
{
    const float* const inputs[] = { input };
    // The single-element pointer array matches the kernels' inputs[j][s] layout with one input.
    networks->network1.run (LstmKernels::activeKernels(), state1, inputs, output, numSamples);
}

void LstmModel::processConditioned (const float* input, float conditioning, float* output, int numSamples) noexcept
{
    // A NaN on either side compares unequal and so also starts a ramp.
    conditioningRamp = conditioning != lastConditioning;

    // A zero-length block with a changed value makes no ramp, because the loop below never runs,
    // yet lastConditioning still moves to the new value.
    if (conditioningRamp && numSamples > 0)
        conditioningStep = (conditioning - lastConditioning) / static_cast<float> (numSamples);

    const auto& kernels = LstmKernels::activeKernels();
    // A fixed stack buffer, refilled per chunk, keeps the call free of allocation.
    float values[kConditioningChunk];

    for (int start = 0; start < numSamples; start += kConditioningChunk)
    {
        const int count = std::min (kConditioningChunk, numSamples - start);

        for (int i = 0; i < count; ++i)
            values[i] = conditioningRamp ? lastConditioning + static_cast<float> (start + i + 1) * conditioningStep : conditioning;

        const float* const inputs[] = { input + start, values };
        // state2 carries from one chunk to the next.
        networks->network2.run (kernels, state2, inputs, output + start, count);
    }

    // The next call ramps from here.
    lastConditioning = conditioning;
}

void LstmModel::processConditioned2 (const float* input, float conditioning1, float conditioning2,
                                     float* output, int numSamples) noexcept
{
    const auto& kernels = LstmKernels::activeKernels();
    float firstValues[kConditioningChunk], secondValues[kConditioningChunk];
    // The values never change within the block, so the buffers are filled once and reused for
    // every chunk.
    std::fill (std::begin (firstValues), std::end (firstValues), conditioning1);
    std::fill (std::begin (secondValues), std::end (secondValues), conditioning2);

    for (int start = 0; start < numSamples; start += kConditioningChunk)
    {
        const float* const inputs[] = { input + start, firstValues, secondValues };
        networks->network3.run (kernels, state3, inputs, output + start, std::min (kConditioningChunk, numSamples - start));
    }
}

void LstmModel::processPair (LstmModel& left, LstmModel& right, const float* leftInput, const float* rightInput,
                             float* leftOutput, float* rightOutput, int numSamples) noexcept
{
    // Different blocks or input sizes cannot share one kernel call, so each model runs alone.
    if (! left.hasSameWeightsAs (right))
    {
        left.process (leftInput, leftOutput, numSamples);
        right.process (rightInput, rightOutput, numSamples);
        return;
    }

    const float* const leftInputs[] = { leftInput };
    const float* const rightInputs[] = { rightInput };
    // The left model's block serves both channels, as hasSameWeightsAs proved the pointers equal.
    left.networks->network1.runPair (LstmKernels::activeKernels(), left.state1, right.state1, leftInputs, rightInputs,
                                     leftOutput, rightOutput, numSamples);
}

void LstmModel::processConditionedPair (LstmModel& left, LstmModel& right, const float* leftInput,
                                        const float* rightInput, float conditioning, float* leftOutput,
                                        float* rightOutput, int numSamples) noexcept
{
    // Exact equality, so the ramp below is the one each model would make on its own.
    if (! left.hasSameWeightsAs (right) || ! (left.lastConditioning == right.lastConditioning))
    {
        // A NaN lastConditioning on either model fails the equality above and lands here too.
        left.processConditioned (leftInput, conditioning, leftOutput, numSamples);
        right.processConditioned (rightInput, conditioning, rightOutput, numSamples);
        return;
    }

    const bool ramp = conditioning != left.lastConditioning;
    // Without a ramp the left model's previous step carries over, because processConditioned
    // leaves the step untouched in that case.
    const float step = ramp && numSamples > 0 ? (conditioning - left.lastConditioning) / static_cast<float> (numSamples)
                                              : left.conditioningStep;

    const auto& kernels = LstmKernels::activeKernels();
    float values[kConditioningChunk];

    for (int start = 0; start < numSamples; start += kConditioningChunk)
    {
        const int count = std::min (kConditioningChunk, numSamples - start);

        for (int i = 0; i < count; ++i)
            values[i] = ramp ? left.lastConditioning + static_cast<float> (start + i + 1) * step : conditioning;

        const float* const leftInputs[] = { leftInput + start, values };
        const float* const rightInputs[] = { rightInput + start, values };
        left.networks->network2.runPair (kernels, left.state2, right.state2, leftInputs, rightInputs, leftOutput + start,
                                         rightOutput + start, count);
    }

    // Both models end with the ramp state a separate processConditioned call would leave them.
    for (auto* model : { &left, &right })
    {
        model->conditioningRamp = ramp;
        model->conditioningStep = step;
        model->lastConditioning = conditioning;
    }
}
