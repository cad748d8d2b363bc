/*
 * Loads a 40-unit LSTM network and its dense output layer from a JSON model file into one of three
 * networks, chosen by the file's input count, and runs audio through them. Loading parses the file
 * and reads the input size. It then reorders the LSTM weights into one combined matrix and reads
 * the dense weights, both into a staged copy that replaces the live network only when both steps
 * succeed. Each process call uses the network that matches its input count and adds the dry sample
 * back to the network's output.
 */
#include "LstmModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace
{
// The gate row count does not depend on the input count, so any instantiation gives the same
// value.
constexpr int kGateRows = LstmLayer<1>::kGateRows;

// Model files list the gate blocks as input, forget, candidate, output.
constexpr int kFileInputGateRow = 0;
constexpr int kFileForgetRow = LstmModel::kUnits;
constexpr int kFileCandidateRow = 2 * LstmModel::kUnits;
constexpr int kFileOutputGateRow = 3 * LstmModel::kUnits;

// True when there are at least minRows rows and each of them has at least minColumns numbers.
bool hasShape (const std::vector<std::vector<float>>& rows, std::size_t minRows, std::size_t minColumns)
{
    // Only the first minRows rows are checked; callers never index past them, so extra rows are
    // ignored.
    if (rows.size() < minRows)
        return false;

    return std::all_of (rows.begin(), rows.begin() + static_cast<std::ptrdiff_t> (minRows),
                        [minColumns] (const auto& row) { return row.size() >= minColumns; });
}

// Writes 160 gate values given in file order into one column, reordered into the
// layer's forget, input, output, candidate blocks.
template <typename Matrix>
void setGateColumn (Matrix& weights, int column, const std::vector<float>& fileOrderValues)
{
    using Layer = LstmLayer<1>;

    // With 40 units, file index 40 + k (forget) goes to row k, index k (input) to row 40 + k,
    // index 120 + k (output) to row 80 + k and index 80 + k (candidate) to row 120 + k. The caller
    // must supply at least 160 values.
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
    // Copies the bytes into a string, so the data needs no terminating zero.
    return loadFromJson (std::string (static_cast<const char*> (data), numBytes));
}

bool LstmModel::loadFromJson (const std::string& jsonText)
{
    // With exceptions allowed, malformed JSON throws instead of returning false; missing keys and
    // wrongly typed values below also throw through at() and get().
    const auto root = nlohmann::json::parse (jsonText, nullptr, /*allow_exceptions*/ true, /*ignore_comments*/ false);

    // Of the architecture description only the input size matters: the rest is fixed by the class.
    inputSize = root.at (nlohmann::json::json_pointer ("/model_data/input_size")).get<int>();

    switch (inputSize)
    {
        case 1: return loadNetwork (root.at ("state_dict"), network1);
        case 2: return loadNetwork (root.at ("state_dict"), network2);
        case 3: return loadNetwork (root.at ("state_dict"), network3);
        default: return false;
    }
}

template <int NumInputs>
bool LstmModel::loadNetwork (const nlohmann::json& stateDict, LstmNetwork<NumInputs>& network)
{
    // Load into a copy so that a file rejected half-way leaves no mix of old and new weights.
    LstmNetwork<NumInputs> staged = network;

    // Short-circuit order: the dense weights are read only after the LSTM weights have passed.
    if (! loadLstmWeights (stateDict, "rec.", staged.lstmLayer) || ! loadDenseWeights (stateDict, "lin.", staged.denseLayer))
        return false;

    network = staged;
    return true;
}

template <int NumInputs>
bool LstmModel::loadLstmWeights (const nlohmann::json& stateDict, const std::string& prefix, LstmLayer<NumInputs>& layer)
{
    using Layer = LstmLayer<NumInputs>;

    // Transposed so that each row holds one input's 160 gate values, the form setGateColumn takes;
    // the recurrent matrix likewise yields one row per hidden unit.
    const auto inputWeights = transposeMatrix (stateDict.at (prefix + "weight_ih_l0").get<std::vector<std::vector<float>>>());
    const auto recurrentWeights = transposeMatrix (stateDict.at (prefix + "weight_hh_l0").get<std::vector<std::vector<float>>>());
    const auto inputBias = stateDict.at (prefix + "bias_ih_l0").get<std::vector<float>>();
    // Not const: the input bias is added into it below.
    auto bias = stateDict.at (prefix + "bias_hh_l0").get<std::vector<float>>();

    if (! hasShape (inputWeights, NumInputs, kGateRows)
        || ! hasShape (recurrentWeights, kUnits, kGateRows)
        || inputBias.size() < kGateRows
        || bias.size() < kGateRows)
        return false;

    // Every entry is written below: NumInputs input columns, 40 recurrent columns and the bias
    // column, each with all 160 rows.
    typename Layer::WeightMatrix combined;

    for (int j = 0; j < NumInputs; ++j)
        setGateColumn (combined, j, inputWeights[static_cast<std::size_t> (j)]);

    for (int k = 0; k < kUnits; ++k)
        setGateColumn (combined, Layer::kFirstRecurrentColumn + k, recurrentWeights[static_cast<std::size_t> (k)]);

    // Both biases feed the same pre-activation and the matrix has a single bias column, so they
    // are summed: 0.1 and 0.2 become 0.3.
    for (std::size_t r = 0; r < kGateRows; ++r)
        bias[r] += inputBias[r];

    setGateColumn (combined, Layer::kBiasColumn, bias);

    layer.setCombinedWeights (combined);
    return true;
}

bool LstmModel::loadDenseWeights (const nlohmann::json& stateDict, const std::string& prefix, DenseLayer& layer)
{
    const auto weightRows = stateDict.at (prefix + "weight").get<std::vector<std::vector<float>>>();
    const auto bias = stateDict.at (prefix + "bias").get<std::vector<float>>();

    if (! hasShape (weightRows, 1, DenseLayer::kInputs) || bias.empty())
        return false;

    DenseLayer::WeightVector weights;

    // Only the first output row and the first bias value are read; the bias goes in its own slot
    // after the weights.
    for (int k = 0; k < DenseLayer::kInputs; ++k)
        weights[k] = weightRows.front()[static_cast<std::size_t> (k)];

    weights[DenseLayer::kBiasIndex] = bias.front();

    layer.setWeights (weights);
    return true;
}

std::vector<std::vector<float>> LstmModel::transposeMatrix (const std::vector<std::vector<float>>& rows)
{
    if (rows.empty())
        return {};

    // Ragged input is cut to its shortest row: rows of 3 and 2 values give 2 columns of 2 values
    // each.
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
        network1.reset();
    else
        network2.reset();
}

void LstmModel::process (const float* input, float* output, int numSamples) noexcept
{
    for (int s = 0; s < numSamples; ++s)
    {
        // Read before writing: input and output may be the same array.
        const float sample = input[s];
        // The network's output is added to the dry sample, the skip connection the network itself
        // leaves to the model.
        output[s] = network1.process (&sample) + sample;
    }
}

void LstmModel::processConditioned (const float* input, float conditioning, float* output, int numSamples) noexcept
{
    // A NaN on either side compares unequal and so also starts a ramp.
    conditioningRamp = conditioning != lastConditioning;

    // Example: moving from 0 to 1 over 4 samples gives a step of 0.25 and values 0.25, 0.5, 0.75
    // and 1.0, ending exactly on the target. When the value has not changed, the constant is fed
    // instead.
    if (conditioningRamp && numSamples > 0)
        conditioningStep = (conditioning - lastConditioning) / static_cast<float> (numSamples);

    for (int s = 0; s < numSamples; ++s)
    {
        const float inputs[] = { input[s],
                                 conditioningRamp ? lastConditioning + static_cast<float> (s + 1) * conditioningStep
                                                  : conditioning };
        output[s] = network2.process (inputs) + inputs[0];
    }

    // The next block ramps from this value, even when this block held no samples.
    lastConditioning = conditioning;
}

void LstmModel::processConditioned2 (const float* input, float conditioning1, float conditioning2,
                                     float* output, int numSamples) noexcept
{
    for (int s = 0; s < numSamples; ++s)
    {
        // Both conditioning values are fed unchanged, without the ramp that processConditioned
        // applies.
        const float inputs[] = { input[s], conditioning1, conditioning2 };
        output[s] = network3.process (inputs) + inputs[0];
    }
}
