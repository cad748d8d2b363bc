/*
 * Checks LstmModel against ReferenceLstm, which is stepped one sample at a time on the same JSON
 * fixtures with input sizes 1, 2 and 3. Each run feeds one fixed test signal, often split into
 * irregular blocks, so any recurrent state that fails to carry between calls shows up as a
 * mismatch. Other tests cover the conditioning ramp, reset, loading (what is read and ignored, how
 * short arrays are rejected, which reader exceptions escape) and the activation approximations.
 * The activation tests compare each value bit for bit with a scalar formula. Small helpers build
 * the signal, cut it into blocks and compare floats by their bits.
 */
#include "engine/lstm/LstmActivations.h"
#include "engine/lstm/LstmModel.h"
#include "tests/engine/ReferenceLstm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Json = nlohmann::json;

// Hidden width the fixtures are built with: the shortening cases below drop index 39 of a 40-wide
// row and index 159 of a 160-row gate matrix.
constexpr int kUnits = 40;
constexpr int kGateRows = 4 * kUnits;
// Absolute bound on the gap between float model output and double reference output, applied to
// every sample.
constexpr double kReferenceTolerance = 1.0e-5;
// 4096 samples cover all eight 512-sample segments of makeTestSignal exactly once.
constexpr int kSignalLength = 4096;

const char* const kFixtureInput1 = "lstm_model_input1.json";
const char* const kFixtureInput2 = "lstm_model_input2.json";
const char* const kFixtureInput3 = "lstm_model_input3.json";

// Throws rather than returning empty, so a missing fixture fails the test loudly instead of
// reaching the JSON parser as an empty text.
std::string readFixtureText (const std::string& name)
{
    const std::string path = std::string (QUILLON_TEST_FIXTURES_DIR) + "/" + name;
    // Binary mode hands the bytes to the parser without any newline translation.
    std::ifstream file (path, std::ios::binary);

    if (! file)
        throw std::runtime_error ("cannot open fixture " + path);

    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

Json readFixtureJson (const std::string& name) { return Json::parse (readFixtureText (name)); }

// EXPECT rather than ASSERT, so a failed load is reported and the caller goes on with the model in
// whatever state loadFromJson left it.
LstmModel makeLoadedModel (const std::string& jsonText)
{
    LstmModel model;
    EXPECT_TRUE (model.loadFromJson (jsonText));
    return model;
}

// Tones, silence, noise, steps, a decaying burst and a quiet passage, 512 samples each.
std::vector<float> makeTestSignal (int length)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kSampleRate = 48000.0;
    // A fixed seed keeps the noise segments the same on every run, and the model and the reference
    // always receive identical samples.
    std::mt19937 rng (1234);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<float> signal (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
    {
        const double t = i / kSampleRate;
        const int position = i % 512;
        double value = 0.0;

        // The segment index cycles through 0 to 7 every 4096 samples. Noise is drawn only in cases
        // 3 and 5, so the generator advances only there.
        switch ((i / 512) % 8)
        {
            case 0: value = 0.8 * std::sin (2.0 * kPi * 220.0 * t); break;
            case 1: value = 0.0; break;
            case 2: value = 0.3 * std::sin (2.0 * kPi * 1000.0 * t) + 0.2 * std::sin (2.0 * kPi * 3500.0 * t); break;
            case 3: value = 0.5 * noise (rng); break;
            // Square wave that flips every 64 samples, giving a period of 128 samples.
            case 4: value = (position / 64) % 2 == 0 ? 0.9 : -0.9; break;
            // Noise whose envelope falls by a factor of e every 80 samples.
            case 5: value = noise (rng) * std::exp (-position / 80.0); break;
            // The frequency grows with the position inside the segment, so this segment sweeps
            // upward rather than holding one tone.
            case 6: value = 1.2 * std::sin (2.0 * kPi * (50.0 + 20.0 * position) * t); break;
            default: value = 0.01 * std::sin (2.0 * kPi * 440.0 * t); break;
        }

        signal[static_cast<size_t> (i)] = static_cast<float> (value);
    }

    return signal;
}

constexpr int kSilenceStart = 512;
constexpr int kSilenceEnd = 1024;

// Block sizes that cycle while splitting a signal, so state has to carry across calls.
const std::vector<int> kBlockSizes { 1, 3, 64, 128, 7, 512, 256, 31, 2, 1000 };

template <typename ProcessBlock>
void forEachBlock (int length, ProcessBlock&& processBlock)
{
    // Block sizes repeat from the list until the length is used up. For 4096 two full passes cover
    // 4008 samples, and the third pass goes 1, 3, 64 and then cuts 128 down to the 20 samples
    // left. A length of 0 makes no call.
    for (int start = 0, b = 0; start < length; ++b)
    {
        const int size = std::min (kBlockSizes[static_cast<size_t> (b) % kBlockSizes.size()], length - start);
        processBlock (start, size);
        start += size;
    }
}

// Reads only a.size() elements, so b must be at least as long as a.
double maxAbsDifference (const std::vector<float>& a, const std::vector<double>& b)
{
    double worst = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (static_cast<double> (a[i]) - b[i]));

    return worst;
}

// Comparing bits tells -0 from +0 and treats identical NaNs as equal, which an == comparison would
// not.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// Counts positions where the bits differ over a.size() elements. b must be at least as long as a.
size_t countDifferentBits (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t count = 0;

    for (size_t i = 0; i < a.size(); ++i)
        count += sameBits (a[i], b[i]) ? 0 : 1;

    return count;
}

// Runs the whole input in one process call, with no block splitting and no conditioning.
std::vector<float> processAll (LstmModel& model, const std::vector<float>& input)
{
    std::vector<float> output (input.size());
    model.process (input.data(), output.data(), static_cast<int> (input.size()));
    return output;
}
} // namespace

//==============================================================================
// Forward pass against the reference

class LstmModelReferenceTest : public ::testing::TestWithParam<bool>
{
};

TEST_P (LstmModelReferenceTest, MatchesReferenceAcrossBlocksWithStateCarried)
{
    // true makes each block read its input from the buffer it writes to.
    const bool inPlace = GetParam();
    const std::string text = readFixtureText (kFixtureInput1);
    LstmModel model = makeLoadedModel (text);
    ASSERT_EQ (model.getInputSize(), 1);

    const auto input = makeTestSignal (kSignalLength);
    // output starts as a copy of the input, so in-place blocks read the real signal from the part
    // of output not yet overwritten.
    std::vector<float> output = input;

    forEachBlock (kSignalLength, [&] (int start, int size) {
        const float* in = inPlace ? output.data() + start : input.data() + start;
        model.process (in, output.data() + start, size);
    });

    // The reference gets its own parse of the same text and steps through the whole unsplit
    // signal, so only the block splitting and the in-place choice separate the two sides.
    ReferenceLstm reference (Json::parse (text));
    std::vector<double> expected;

    for (float sample : input)
        expected.push_back (reference.step ({ sample }));

    EXPECT_LT (maxAbsDifference (output, expected), kReferenceTolerance);

    // Silence in does not give silence out: the state and the biases still speak.
    for (int i = kSilenceStart; i < kSilenceEnd; i += 64)
        EXPECT_GT (std::abs (output[static_cast<size_t> (i)]), 1.0e-3) << "sample " << i;
}

// The name lambda turns the bool parameter into a readable test name.
INSTANTIATE_TEST_SUITE_P (LstmInPlaceAndSeparate, LstmModelReferenceTest, ::testing::Bool(),
                          [] (const auto& testInfo) { return testInfo.param ? "InPlace" : "SeparateArrays"; });

// In-place output must match separate-array output bit for bit, not just within the tolerance.
TEST (LstmModel, InPlaceGivesTheSameBitsAsSeparateArrays)
{
    const std::string text = readFixtureText (kFixtureInput1);
    LstmModel separate = makeLoadedModel (text);
    LstmModel inPlace = makeLoadedModel (text);

    const auto input = makeTestSignal (kSignalLength);
    const auto separateOutput = processAll (separate, input);

    auto buffer = input;
    inPlace.process (buffer.data(), buffer.data(), static_cast<int> (buffer.size()));

    EXPECT_EQ (countDifferentBits (buffer, separateOutput), 0u);
}

// With two inputs, processConditioned must ramp a changed conditioning value linearly across the
// call. An unchanged value is held flat.
TEST (LstmModel, ConditioningRampsToANewValueAndHoldsAnUnchangedOne)
{
    const std::string text = readFixtureText (kFixtureInput2);
    LstmModel model = makeLoadedModel (text);
    ASSERT_EQ (model.getInputSize(), 2);

    struct Call
    {
        float value;
        int numSamples;
    };

    // 0 -> 0.5 ramps; 0.5 again holds; a zero-length call still records its value.
    const std::vector<Call> calls { { 0.5f, 8 }, { 0.5f, 8 }, { 0.2f, 0 }, { 0.2f, 8 },
                                    { 0.6f, 5 }, { 0.6f, 64 }, { -0.3f, 100 } };

    const auto input = makeTestSignal (kSignalLength);
    std::vector<float> output;
    std::vector<double> expectedConditioning;
    // Starts at 0.0 because a freshly loaded model is expected to ramp from 0. It stores the float
    // value widened to double, so the equality test at the next call compares exactly.
    double previous = 0.0;
    size_t position = 0;

    for (const auto& call : calls)
    {
        // The block is copied so that processConditioned can run in place without changing input.
        // A zero-length call copies nothing.
        std::vector<float> block (input.begin() + static_cast<long> (position),
                                  input.begin() + static_cast<long> (position) + call.numSamples);
        model.processConditioned (block.data(), call.value, block.data(), call.numSamples);
        output.insert (output.end(), block.begin(), block.end());
        position += static_cast<size_t> (call.numSamples);

        // Ramp from previous to the new value, reaching it on the last sample: from 0 to 0.5 over
        // 8 samples gives 0.0625, 0.125, …, 0.5. From 0.2 to 0.6 over 5 samples gives 0.28 up to
        // 0.6. A zero-length call adds nothing but still updates previous.
        for (int s = 0; s < call.numSamples; ++s)
            expectedConditioning.push_back (call.value == previous ? call.value
                                                                   : previous + (s + 1) * (call.value - previous) / call.numSamples);
        previous = call.value;
    }

    // Both values are exact in binary, so exact equality checks the ramp endpoints themselves.
    ASSERT_EQ (expectedConditioning[7], 0.5);
    ASSERT_EQ (expectedConditioning[0], 0.0625);

    ReferenceLstm reference (Json::parse (text));
    ReferenceLstm unrampedReference (Json::parse (text));
    std::vector<double> expected, unramped;

    for (size_t i = 0; i < output.size(); ++i)
    {
        expected.push_back (reference.step ({ input[i], expectedConditioning[i] }));
        // Identical to the expected inputs except that the first 8 samples jump straight to 0.5
        // instead of ramping.
        unramped.push_back (unrampedReference.step ({ input[i], i < 8 ? 0.5 : expectedConditioning[i] }));
    }

    EXPECT_LT (maxAbsDifference (output, expected), kReferenceTolerance);

    // The conditioning input must matter, or the comparison above proves nothing.
    EXPECT_GT (maxAbsDifference (output, unramped), 100 * kReferenceTolerance);
}

// With three inputs, each conditioning pair is taken as given for the whole call, even when it
// changes between calls.
TEST (LstmModel, ThreeInputNetworkTakesBothConditioningValuesWithoutRamp)
{
    const std::string text = readFixtureText (kFixtureInput3);
    LstmModel model = makeLoadedModel (text);
    ASSERT_EQ (model.getInputSize(), 3);

    struct Call
    {
        float first, second;
        int numSamples;
    };

    // The third call changes both values at once, which would show a ramp if one were applied.
    const std::vector<Call> calls { { 0.3f, -0.7f, 100 }, { 0.3f, -0.7f, 50 }, { -0.2f, 0.9f, 80 } };
    const auto input = makeTestSignal (kSignalLength);
    ReferenceLstm reference (Json::parse (text));
    std::vector<float> output;
    std::vector<double> expected;
    size_t position = 0;

    for (const auto& call : calls)
    {
        std::vector<float> block (static_cast<size_t> (call.numSamples));
        // Reads straight from the signal and writes into a separate block buffer, the non-in-place
        // path.
        model.processConditioned2 (input.data() + position, call.first, call.second, block.data(), call.numSamples);
        output.insert (output.end(), block.begin(), block.end());

        for (int s = 0; s < call.numSamples; ++s)
            expected.push_back (reference.step ({ input[position + static_cast<size_t> (s)], call.first, call.second }));

        position += static_cast<size_t> (call.numSamples);
    }

    EXPECT_LT (maxAbsDifference (output, expected), kReferenceTolerance);
}

//==============================================================================
// Reset

struct ResetCase
{
    // Used both as the test name and as the printed parameter.
    const char* name;
    const char* fixture;
    // true when reset must make the model match a freshly loaded one; false when it must leave
    // output identical to an unreset model.
    bool stateCleared;
};

// gtest finds this overload by argument lookup and prints only the name rather than a byte dump of
// the struct.
void PrintTo (const ResetCase& testCase, std::ostream* os) { *os << testCase.name; }

class LstmModelResetTest : public ::testing::TestWithParam<ResetCase>
{
};

// Three models each see a second 512-sample block: one reset after the first block, one run
// straight on, and one that never processed the first block.
TEST_P (LstmModelResetTest, ClearsTheStateOfTheNetworkTheOwnerRuns)
{
    const auto& param = GetParam();
    const std::string text = readFixtureText (param.fixture);

    // Runs a block the way an owner would for this input size.
    auto run = [] (LstmModel& model, const float* in, float* out, int n) {
        // Conditioning is held constant at 0.4 (and -0.2 for three inputs) across calls, so no
        // ramp differs between the models.
        switch (model.getInputSize())
        {
            case 1: model.process (in, out, n); break;
            case 2: model.processConditioned (in, 0.4f, out, n); break;
            default: model.processConditioned2 (in, 0.4f, -0.2f, out, n); break;
        }
    };

    // The first half holds the 220 Hz tone and the second half is silence.
    const auto input = makeTestSignal (1024);
    const float* first = input.data();
    const float* second = input.data() + 512;
    std::vector<float> withReset (512), continued (512), fresh (512);

    LstmModel resetModel = makeLoadedModel (text);
    run (resetModel, first, withReset.data(), 512);
    resetModel.reset();
    run (resetModel, second, withReset.data(), 512);

    LstmModel continuedModel = makeLoadedModel (text);
    run (continuedModel, first, continued.data(), 512);
    run (continuedModel, second, continued.data(), 512);

    // The zero-length first call leaves the fresh model holding the same conditioning value as the
    // other two when the second block starts, so only the recurrent state can tell them apart.
    LstmModel freshModel = makeLoadedModel (text);
    run (freshModel, first, fresh.data(), 0); // records the conditioning value without processing
    run (freshModel, second, fresh.data(), 512);

    // If the first block left no trace, the comparisons below could not tell reset from no reset.
    ASSERT_GT (countDifferentBits (continued, fresh), 0u) << "the first block left no state to clear";

    if (param.stateCleared)
        EXPECT_EQ (countDifferentBits (withReset, fresh), 0u);
    else
        EXPECT_EQ (countDifferentBits (withReset, continued), 0u);
}

// Each case gives its fixture, and the name lambda supplies the test name.
INSTANTIATE_TEST_SUITE_P (LstmInputSizes, LstmModelResetTest,
                          ::testing::Values (ResetCase { "Input1", kFixtureInput1, true },
                                             ResetCase { "Input2", kFixtureInput2, true },
                                             // reset only ever clears network 2 beyond input size 1
                                             ResetCase { "Input3KeepsItsState", kFixtureInput3, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Loading

TEST (LstmModel, WithoutWeightsPassesInputThroughUnchanged)
{
    // A default-constructed model reports input size 1, and all three entry points copy input to
    // output unchanged, whatever conditioning values they get.
    LstmModel model;
    EXPECT_EQ (model.getInputSize(), 1);

    const auto input = makeTestSignal (1024);
    std::vector<float> out1 (input.size()), out2 (input.size()), out3 (input.size());
    model.process (input.data(), out1.data(), 1024);
    model.processConditioned (input.data(), 0.7f, out2.data(), 1024);
    model.processConditioned2 (input.data(), 0.7f, -1.0f, out3.data(), 1024);

    EXPECT_EQ (countDifferentBits (out1, input), 0u);
    EXPECT_EQ (countDifferentBits (out2, input), 0u);
    EXPECT_EQ (countDifferentBits (out3, input), 0u);
}

// Output must stay bit-identical when every other model_data field is changed or removed, so
// nothing but input_size from that object affects the loaded network.
TEST (LstmModel, ReadsOnlyTheInputSizeOfTheArchitectureDescription)
{
    const Json original = readFixtureJson (kFixtureInput1);
    LstmModel reference = makeLoadedModel (original.dump());
    const auto input = makeTestSignal (2048);
    const auto expected = processAll (reference, input);

    Json noSkip = original;
    noSkip["model_data"]["skip"] = 0;
    noSkip["model_data"]["hidden_size"] = 64;
    noSkip["model_data"]["num_layers"] = 3;
    noSkip["model_data"]["unit_type"] = "GRU";
    noSkip["model_data"]["bias_fl"] = false;

    Json onlyInputSize = original;
    // model_data is replaced by an object with input_size as its only member.
    onlyInputSize["model_data"] = Json { { "input_size", 1 } };

    // Iterates over pointers so the two Json objects are not copied.
    for (const Json* variant : { &noSkip, &onlyInputSize })
    {
        LstmModel model;
        EXPECT_TRUE (model.loadFromJson (variant->dump()));
        EXPECT_EQ (countDifferentBits (processAll (model, input), expected), 0u) << variant->at ("model_data").dump();
    }
}

class LstmModelUnsupportedInputSizeTest : public ::testing::TestWithParam<int>
{
};

// Sizes outside 1 to 3 make loading fail, yet getInputSize still reports the value read, and reset
// and process leave the signal unchanged.
TEST_P (LstmModelUnsupportedInputSizeTest, LoadsNothingAndPassesInputThrough)
{
    Json file = readFixtureJson (kFixtureInput1);
    file["model_data"]["input_size"] = GetParam();
    file.erase ("state_dict"); // never looked at for such a size

    LstmModel model;
    // Returns false instead of throwing, even though state_dict has been removed.
    EXPECT_FALSE (model.loadFromJson (file.dump()));
    EXPECT_EQ (model.getInputSize(), GetParam());

    // reset must also be harmless on a model that loaded nothing.
    model.reset();
    const auto input = makeTestSignal (512);
    EXPECT_EQ (countDifferentBits (processAll (model, input), input), 0u);
}

// Covers zero, a negative size, the first size above three and a large one.
INSTANTIATE_TEST_SUITE_P (LstmOutsideOneToThree, LstmModelUnsupportedInputSizeTest, ::testing::Values (0, 4, -1, 100));

struct ShortArrayCase
{
    const char* name;
    const char* fixture;
    // Changes the state_dict in place to make one array shorter than the loader needs.
    std::function<void (Json& stateDict)> shorten;
};

void PrintTo (const ShortArrayCase& testCase, std::ostream* os) { *os << testCase.name; }

class LstmModelShortArrayTest : public ::testing::TestWithParam<ShortArrayCase>
{
};

// A short array must fail the load both for an empty model and for one already holding good
// weights. Neither may end up with any of the new numbers.
TEST_P (LstmModelShortArrayTest, IsRejectedWithoutTouchingAnyWeight)
{
    const auto& param = GetParam();
    const Json original = readFixtureJson (param.fixture);
    const int inputSize = original["model_data"]["input_size"].get<int>();

    // Different recurrent weights than the good file, so a half-applied load would show.
    Json shortened = original;
    for (auto& row : shortened["state_dict"]["rec.weight_hh_l0"])
        for (auto& value : row)
            value = value.get<double>() * 0.5;
    // Shortening runs after the halving, so each case sees the scaled weights.
    param.shorten (shortened["state_dict"]);

    auto run = [inputSize] (LstmModel& model, const std::vector<float>& input) {
        std::vector<float> output (input.size());
        const int n = static_cast<int> (input.size());

        // The cases use only the one-input and three-input fixtures, so the three-input call
        // covers every case that is not input size 1.
        if (inputSize == 1)
            model.process (input.data(), output.data(), n);
        else
            model.processConditioned2 (input.data(), 0.25f, 0.5f, output.data(), n);

        return output;
    };

    const auto input = makeTestSignal (1024);

    LstmModel fresh;
    EXPECT_FALSE (fresh.loadFromJson (shortened.dump()));
    // A failed load on an empty model leaves it passing input through unchanged.
    EXPECT_EQ (countDifferentBits (run (fresh, input), input), 0u);

    // untouched loads the same good file but never sees the bad one, giving the output reloaded
    // must still produce.
    LstmModel reloaded = makeLoadedModel (original.dump());
    LstmModel untouched = makeLoadedModel (original.dump());
    EXPECT_FALSE (reloaded.loadFromJson (shortened.dump()));
    EXPECT_EQ (countDifferentBits (run (reloaded, input), run (untouched, input)), 0u);
}

// The cases cover each state_dict array, with both missing rows and short rows. The ragged cases
// shorten the first row or a later one, so checking only the first row would not catch every case.
INSTANTIATE_TEST_SUITE_P (
    LstmEveryArray, LstmModelShortArrayTest,
    ::testing::Values (
        ShortArrayCase { "InputWeightsFewerRows", kFixtureInput1, [] (Json& d) { d["rec.weight_ih_l0"].erase (159); } },
        ShortArrayCase { "InputWeightsEmptyRow", kFixtureInput1, [] (Json& d) { d["rec.weight_ih_l0"][80] = Json::array(); } },
        ShortArrayCase { "InputWeightsTooFewInputs", kFixtureInput3,
                         [] (Json& d) { for (auto& row : d["rec.weight_ih_l0"]) row.erase (2); } },
        ShortArrayCase { "RecurrentWeightsFewerRows", kFixtureInput1, [] (Json& d) { d["rec.weight_hh_l0"].erase (0); } },
        ShortArrayCase { "RecurrentWeightsShortFirstRow", kFixtureInput1, [] (Json& d) { d["rec.weight_hh_l0"][0].erase (39); } },
        ShortArrayCase { "RecurrentWeightsShortLaterRow", kFixtureInput1, [] (Json& d) { d["rec.weight_hh_l0"][120].erase (39); } },
        ShortArrayCase { "InputBias", kFixtureInput1, [] (Json& d) { d["rec.bias_ih_l0"].erase (159); } },
        ShortArrayCase { "RecurrentBias", kFixtureInput1, [] (Json& d) { d["rec.bias_hh_l0"].erase (0); } },
        ShortArrayCase { "DenseWeightsShortRow", kFixtureInput1, [] (Json& d) { d["lin.weight"][0].erase (39); } },
        ShortArrayCase { "DenseWeightsNoRow", kFixtureInput1, [] (Json& d) { d["lin.weight"] = Json::array(); } },
        ShortArrayCase { "DenseBiasEmpty", kFixtureInput1, [] (Json& d) { d["lin.bias"] = Json::array(); } },
        ShortArrayCase { "DenseBiasEmptyThreeInputs", kFixtureInput3, [] (Json& d) { d["lin.bias"] = Json::array(); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Extra rows, extra columns and extra bias entries, all 9.0, must leave output bit-identical, so
// the loader reads only the counts its shapes need.
TEST (LstmModel, IgnoresNumbersBeyondTheShapes)
{
    const Json original = readFixtureJson (kFixtureInput1);
    Json padded = original;
    auto& d = padded["state_dict"];

    // Appends a one-element row beyond the 160 rows needed and an extra column to row 3.
    d["rec.weight_ih_l0"].push_back (Json::array ({ 9.0 }));
    d["rec.weight_ih_l0"][3].push_back (9.0);
    d["rec.weight_hh_l0"].push_back (d["rec.weight_hh_l0"][0]);
    for (auto& row : d["rec.weight_hh_l0"])
        row.push_back (9.0);
    d["rec.weight_hh_l0"][0].push_back (9.0); // ragged: the first row is the longest
    d["rec.bias_ih_l0"].push_back (9.0);
    d["rec.bias_hh_l0"].push_back (9.0);
    d["lin.weight"][0].push_back (9.0);
    d["lin.weight"].push_back (d["lin.weight"][0]);
    d["lin.bias"].push_back (9.0);

    // Both models see the same 2048 samples in one call and are compared by bits.
    LstmModel reference = makeLoadedModel (original.dump());
    LstmModel model = makeLoadedModel (padded.dump());
    const auto input = makeTestSignal (2048);
    EXPECT_EQ (countDifferentBits (processAll (model, input), processAll (reference, input)), 0u);
}

// The transposed matrix has as many rows as the shortest input row. For example {{1,2,3},{4}}
// gives {{1,4}}, and an empty input gives an empty result.
TEST (LstmModel, TransposeMatrixSwapsRowsAndColumns)
{
    using Matrix = std::vector<std::vector<float>>;

    EXPECT_TRUE (LstmModel::transposeMatrix ({}).empty());
    EXPECT_EQ (LstmModel::transposeMatrix ({ { 1, 2, 3 }, { 4, 5, 6 } }), (Matrix { { 1, 4 }, { 2, 5 }, { 3, 6 } }));
    EXPECT_EQ (LstmModel::transposeMatrix ({ { 1, 2, 3 } }), (Matrix { { 1 }, { 2 }, { 3 } }));
    // Ragged rows: never read past the shortest.
    EXPECT_EQ (LstmModel::transposeMatrix ({ { 1, 2, 3 }, { 4 } }), (Matrix { { 1, 4 } }));
}

// Names which of the JSON reader's exception types a malformed file must produce.
enum class ReaderError
{
    parse,
    missingMember,
    wrongKind
};

struct MalformedCase
{
    const char* name;
    // Builds the bad text either from the parsed file or from the raw text, which the syntax-level
    // cases need.
    std::function<std::string (const Json& file, const std::string& text)> make;
    ReaderError expected;
};

void PrintTo (const MalformedCase& testCase, std::ostream* os) { *os << testCase.name; }

class LstmModelMalformedFileTest : public ::testing::TestWithParam<MalformedCase>
{
};

// loadFromJson must let the reader's exception escape instead of catching it and returning false.
TEST_P (LstmModelMalformedFileTest, PropagatesTheJsonReadersException)
{
    const std::string text = readFixtureText (kFixtureInput1);
    const Json file = Json::parse (text);
    const std::string bad = GetParam().make (file, text);
    LstmModel model;

    switch (GetParam().expected)
    {
        // The reader's default parse accepts no comments, so a leading // line fails to parse just
        // like a truncated or empty text.
        case ReaderError::parse: EXPECT_THROW (model.loadFromJson (bad), Json::parse_error); break;
        // Raised by checked member access when a required key is missing.
        case ReaderError::missingMember: EXPECT_THROW (model.loadFromJson (bad), Json::out_of_range); break;
        // Raised when a value's JSON type cannot convert to the type requested, such as text where
        // a number is expected or a number where an array is expected.
        case ReaderError::wrongKind: EXPECT_THROW (model.loadFromJson (bad), Json::type_error); break;
    }
}

namespace
{
// The lambda captures the key pointer by value. It points at a string literal, so it outlives the
// test parameter.
MalformedCase withoutStateDictMember (const char* name, const char* key)
{
    return { name, [key] (const Json& f, const std::string&) { Json g = f; g["state_dict"].erase (key); return g.dump(); },
             ReaderError::missingMember };
}
} // namespace

// Each case removes or retypes one required member, apart from the three syntax cases.
INSTANTIATE_TEST_SUITE_P (
    LstmCases, LstmModelMalformedFileTest,
    ::testing::Values (
        MalformedCase { "Truncated", [] (const Json&, const std::string& text) { return text.substr (0, text.size() / 2); }, ReaderError::parse },
        MalformedCase { "Empty", [] (const Json&, const std::string&) { return std::string(); }, ReaderError::parse },
        MalformedCase { "Comment", [] (const Json&, const std::string& text) { return "// model\n" + text; }, ReaderError::parse },
        MalformedCase { "NoModelData", [] (const Json& f, const std::string&) { Json g = f; g.erase ("model_data"); return g.dump(); },
                        ReaderError::missingMember },
        MalformedCase { "NoInputSize", [] (const Json& f, const std::string&) { Json g = f; g["model_data"].erase ("input_size"); return g.dump(); },
                        ReaderError::missingMember },
        MalformedCase { "NoStateDict", [] (const Json& f, const std::string&) { Json g = f; g.erase ("state_dict"); return g.dump(); },
                        ReaderError::missingMember },
        withoutStateDictMember ("NoInputWeights", "rec.weight_ih_l0"),
        withoutStateDictMember ("NoRecurrentWeights", "rec.weight_hh_l0"),
        withoutStateDictMember ("NoInputBias", "rec.bias_ih_l0"),
        withoutStateDictMember ("NoRecurrentBias", "rec.bias_hh_l0"),
        withoutStateDictMember ("NoDenseWeights", "lin.weight"),
        withoutStateDictMember ("NoDenseBias", "lin.bias"),
        MalformedCase { "InputSizeIsText", [] (const Json& f, const std::string&) { Json g = f; g["model_data"]["input_size"] = "1"; return g.dump(); },
                        ReaderError::wrongKind },
        MalformedCase { "WeightIsText", [] (const Json& f, const std::string&) { Json g = f; g["state_dict"]["rec.weight_hh_l0"][5][5] = "x"; return g.dump(); },
                        ReaderError::wrongKind },
        MalformedCase { "BiasIsANumber", [] (const Json& f, const std::string&) { Json g = f; g["state_dict"]["lin.bias"] = 0.5; return g.dump(); },
                        ReaderError::wrongKind }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Eight models are built inside one heap block and loaded through the pointer-and-length overload.
// Each must give the same bits as a model on the stack.
TEST (LstmModel, BanksOnTheHeapLoadFromBytesAndRunAlike)
{
    // Models are held by value in heap-allocated banks; their vectorised members must
    // be aligned there as on the stack.
    struct Banks
    {
        std::array<LstmModel, 4> left, right;
    };

    const std::string text = readFixtureText (kFixtureInput1);
    // make_unique puts both arrays in a single heap block with its default alignment.
    auto banks = std::make_unique<Banks>();

    for (auto* bank : { &banks->left, &banks->right })
        for (auto& model : *bank)
            ASSERT_TRUE (model.loadFromJson (text.data(), text.size()));

    // Loaded through the string overload, so this also checks that both overloads load the same
    // weights.
    LstmModel onStack = makeLoadedModel (text);
    const auto input = makeTestSignal (1024);
    const auto expected = processAll (onStack, input);

    for (auto* bank : { &banks->left, &banks->right })
        for (auto& model : *bank)
            EXPECT_EQ (countDifferentBits (processAll (model, input), expected), 0u);
}

//==============================================================================
// Activations

namespace
{
// The approximations written out one value at a time with plain float arithmetic.
float formulaExp (float x)
{
    // Arguments below -104 give exactly zero, which matches the saturation test further down.
    if (x < -104.0f)
        return 0.0f;

    // Capping the argument bounds the exponent computed below. The last line lets an infinite
    // argument through.
    const float capped = std::min (x, 88.723f);
    // m is the argument rescaled and rounded to the nearest integer, the power of two that the
    // polynomial below is then scaled by.
    const float m = std::floor (capped * 1.442695f + 0.5f);
    // The remainder r is taken with two constants in turn rather than one, and this order must
    // match the vector code for the bits to agree.
    float r = capped + m * -0.693359375f;
    r = r + m * 0.00021219444f;
    const float r2 = r * r;
    const float even = (r2 * (r2 * 0.0013744964f + 0.041669652f)) + 0.49999988f;
    const float odd = r2 * 0.008368945f + 0.16666518f;
    // Polynomial in r, written with even and odd parts, giving the value before scaling.
    const float y = r2 * (r * odd + even) + (r + 1.0f);

    // 2^m in four factors, as the vector code does, so intermediate results never overflow.
    const int e = static_cast<int> (std::max (-278.0f, std::min (278.0f, m)));
    // Splits e into four parts, e.g. m = 127 gives b = 31 and factors 2^31, 2^31, 2^31 and 2^34. m
    // = -100 gives four factors of 2^-25.
    const int b = e >> 2;
    const float scaled = y * std::ldexp (1.0f, b) * std::ldexp (1.0f, b) * std::ldexp (1.0f, b) * std::ldexp (1.0f, e - 3 * b);
    // Returns x itself when it is larger, so +infinity comes back as +infinity even though the
    // capped argument produced a finite value.
    return std::max (scaled, x);
}

// Uses the same approximate exponential, so it saturates exactly where that exponential does.
float formulaSigmoid (float a) { return 1.0f / (1.0f + formulaExp (-a)); }

float formulaTanh (float x)
{
    // Small arguments come back unchanged, including -0 and subnormals.
    if (std::abs (x) < 0.0004f)
        return x;

    // Arguments beyond the clamp all give the value at the clamp, so the result stays just short
    // of ±1 and never reaches it.
    const float c = std::max (-7.905311f, std::min (7.905311f, x));
    const float s = c * c;
    float p = s * -2.7607684e-16f + 2.000188e-13f;
    for (float coefficient : { -8.604672e-11f, 5.1222973e-08f, 1.48572235e-05f, 0.00063726195f, 0.0048935246f })
        p = s * p + coefficient;
    float q = s * 1.1982584e-06f + 0.00011853471f;
    for (float coefficient : { 0.0022684347f, 0.004893525f })
        q = s * q + coefficient;
    // Ratio of two polynomials in the squared argument, multiplied by the clamped argument, so the
    // result is odd in x.
    return c * p / q;
}

// Dense sweeps plus the awkward values, interleaved so they share packets with ordinary ones.
std::vector<float> activationArguments (float low, float high, int steps)
{
    std::vector<float> values;
    // The clamp edges, the exponential limits, just past them, signed zeros, a subnormal, the
    // small-argument threshold, huge values and infinities.
    const std::vector<float> special { 0.0f, -0.0f, 1.0e-40f, -3.9e-4f, 4.0e-4f, 7.905311f, -7.905311f, 88.723f,
                                       -88.723f, 104.0f, -104.0f, 104.0001f, -104.0001f, 1.0e30f, -1.0e30f,
                                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    // steps + 1 evenly spaced values. For 20000 steps, 2858 special values are slipped in after
    // every seventh, cycling through the list, for 22859 in total.
    for (int i = 0; i <= steps; ++i)
    {
        values.push_back (low + (high - low) * static_cast<float> (i) / static_cast<float> (steps));

        if (i % 7 == 0)
            values.push_back (special[static_cast<size_t> (i / 7) % special.size()]);
    }

    // Pads with 0.5 to a whole number of 40-value blocks: 22859 becomes 22880.
    while (values.size() % kUnits != 0)
        values.push_back (0.5f);

    return values;
}

// Runs the block function over consecutive 40-value chunks and then compares each lane with the
// scalar formula.
template <typename BlockFunction, typename Formula>
size_t countBlockMismatches (const std::vector<float>& values, BlockFunction block, Formula formula)
{
    std::vector<float> results (values.size());

    for (size_t i = 0; i < values.size(); i += kUnits)
        block (values.data() + i, results.data() + i);

    size_t mismatches = 0;

    for (size_t i = 0; i < values.size(); ++i)
        if (! sameBits (results[i], formula (values[i])))
        {
            // Reports only the first five mismatches so output stays short, but still counts all
            // of them.
            if (mismatches++ < 5)
                ADD_FAILURE() << "argument " << values[i] << ": got " << results[i] << ", formula gives " << formula (values[i]);
        }

    return mismatches;
}
} // namespace

// Sigmoid is swept wider than tanh so that it reaches both saturation limits. The scalar exp stops
// at the first mismatch.
TEST (LstmActivations, MatchTheirFormulasBitForBitLaneByLane)
{
    const auto sigmoidArguments = activationArguments (-120.0f, 120.0f, 20000);
    EXPECT_EQ (countBlockMismatches (sigmoidArguments, LstmActivations::sigmoidBlock<kUnits>, formulaSigmoid), 0u);

    const auto tanhArguments = activationArguments (-10.0f, 10.0f, 20000);
    EXPECT_EQ (countBlockMismatches (tanhArguments, LstmActivations::tanhBlock<kUnits>, formulaTanh), 0u);

    for (float x : activationArguments (-110.0f, 90.0f, 20000))
        if (! sameBits (LstmActivations::exp (x), formulaExp (x)))
            FAIL() << "exp(" << x << "): got " << LstmActivations::exp (x) << ", formula gives " << formulaExp (x);
}

TEST (LstmActivations, StayCloseToTheTrueFunctions)
{
    // Relative error against the double exponential. The float step drifts, but each check uses
    // the x actually reached.
    for (float x = -87.0f; x <= 88.0f; x += 0.01f)
        ASSERT_NEAR (LstmActivations::exp (x) / std::exp (static_cast<double> (x)), 1.0, 3.0e-7) << "x = " << x;

    for (float x = -30.0f; x <= 30.0f; x += 0.001f)
        ASSERT_NEAR (LstmActivations::sigmoid (x), 1.0 / (1.0 + std::exp (-static_cast<double> (x))), 2.0e-7) << "x = " << x;

    for (float x = -10.0f; x <= 10.0f; x += 0.0005f)
        ASSERT_NEAR (LstmActivations::tanh (x), std::tanh (static_cast<double> (x)), 5.0e-7) << "x = " << x;
}

// Past ±104 the sigmoid gives exactly 1 or 0 and the exponential gives exactly 0. Tiny tanh
// arguments pass through and large ones stop at the clamp value.
TEST (LstmActivations, SaturateAndPassThroughAtTheDocumentedEdges)
{
    const float inf = std::numeric_limits<float>::infinity();

    for (float a : { 104.0001f, 105.0f, 1000.0f, 1.0e30f, inf })
    {
        EXPECT_EQ (LstmActivations::sigmoid (a), 1.0f) << a;
        EXPECT_EQ (LstmActivations::exp (-a), 0.0f) << -a;
        EXPECT_EQ (LstmActivations::sigmoid (-a), 0.0f) << -a;
    }

    // Between -104 and the normal range the exponential underflows gradually, not to a floor.
    EXPECT_NEAR (LstmActivations::exp (-100.0f), std::exp (-100.0), std::numeric_limits<float>::denorm_min());
    // -103 still lies above the -104 cutoff, so the result must stay positive rather than drop to
    // zero.
    EXPECT_GT (LstmActivations::exp (-103.0f), 0.0f);

    // Every value here has magnitude below 0.0004, so each must come back with identical bits,
    // sign of zero included.
    for (float x : { 0.0f, -0.0f, 1.0e-40f, 1.0e-20f, -1.0e-30f, 0.0003f, -0.00039999f })
        EXPECT_TRUE (sameBits (LstmActivations::tanh (x), x)) << x;

    // The value at the clamp edge becomes the ceiling that every larger argument must match
    // exactly.
    const float atClamp = LstmActivations::tanh (7.905311f);
    EXPECT_NEAR (atClamp, 1.0f, 1.0e-7f);

    // The clamp is symmetric, so the negated arguments must give exactly the negated ceiling.
    for (float x : { 7.95f, 8.0f, 20.0f, 1.0e6f, inf })
    {
        EXPECT_EQ (LstmActivations::tanh (x), atClamp) << x;
        EXPECT_EQ (LstmActivations::tanh (-x), -atClamp) << -x;
    }
}

#if defined(EIGEN_VECTORIZE_SSE) && ! defined(EIGEN_VECTORIZE_FMA) && EIGEN_VERSION_AT_LEAST(3, 4, 0)
// Built only for SSE builds without FMA on a new enough library. There, lane 0 of the library's
// generic fast tanh must match LstmActivations::tanh bit for bit across ±12.
TEST (LstmActivations, TanhIsTheLinearAlgebraLibrarysVectorisedTanh)
{
    // The library's own fast tanh (unchanged since 3.4) is where the formula comes from.
    using Packet = Eigen::internal::Packet4f;

    for (float x = -12.0f; x <= 12.0f; x += 0.00037f)
    {
        // Sets all four lanes to x and reads back the first lane.
        const float library = Eigen::internal::pfirst (Eigen::internal::generic_fast_tanh_float (Eigen::internal::pset1<Packet> (x)));
        ASSERT_TRUE (sameBits (LstmActivations::tanh (x), library)) << "x = " << x;
    }
}
#endif
