#include "BinaryData.h"
#include "engine/compressor/ModelBank.h"
#include "engine/lstm/LstmKernels.h"
#include "engine/lstm/LstmModel.h"
#include "tests/engine/ProcessorTestSupport.h"
#include "tests/engine/ReferenceLstm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Every build of the LSTM kernels that this machine can run is tested here, not only the one the
// CPU gets. QUILLON_TEST_LSTM_KERNELS=portable (or avx2, avx512) runs the whole test program on one
// build, for the tests that go through the processor (the golden recordings among them):
//
//   QUILLON_TEST_LSTM_KERNELS=portable tests/QuillonTests --gtest_filter='Chain/SignalChainGoldenTest.*'

namespace
{
using LstmKernels::kGateRows;
using LstmKernels::kUnits;

constexpr int kSteps = 3000;

std::vector<const LstmKernels::KernelSet*> availableKernelSets()
{
    std::vector<const LstmKernels::KernelSet*> sets { &LstmKernels::portableKernels() };
    for (const auto* vector : { LstmKernels::avx2KernelsIfSupported(), LstmKernels::avx512KernelsIfSupported() })
        if (vector != nullptr)
            sets.push_back (vector);
    return sets;
}

class ForcedKernelsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* wanted = std::getenv ("QUILLON_TEST_LSTM_KERNELS");
        if (wanted == nullptr || *wanted == '\0')
            return;

        for (const auto* kernels : availableKernelSets())
            if (std::string (kernels->name) == wanted)
            {
                LstmKernels::setActiveKernels (*kernels);
                std::printf ("LSTM kernels forced to %s\n", kernels->name);
                return;
            }

        FAIL() << "QUILLON_TEST_LSTM_KERNELS=" << wanted << ": no such build of the kernels on this machine";
    }
};

[[maybe_unused]] ::testing::Environment* const forcedKernelsEnvironment =
    ::testing::AddGlobalTestEnvironment (new ForcedKernelsEnvironment);

// Makes one build the active one for a scope, and puts back the one that was active.
class ScopedKernels
{
public:
    explicit ScopedKernels (const LstmKernels::KernelSet& kernels) : previous (LstmKernels::activeKernels())
    {
        LstmKernels::setActiveKernels (kernels);
    }
    ~ScopedKernels() { LstmKernels::setActiveKernels (previous); }
    ScopedKernels (const ScopedKernels&) = delete;
    ScopedKernels& operator= (const ScopedKernels&) = delete;

private:
    const LstmKernels::KernelSet& previous;
};

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

struct WeightCase
{
    const char* name;
    int numInputs;
    float weightSpread; // standard deviation of the weights
    float inputAmplitude;
    unsigned seed;
};

std::ostream& operator<< (std::ostream& stream, const WeightCase& c) { return stream << c.name; }

// A network with random weights in the layer's gate order (forget, input, output, candidate
// blocks), packed for the kernels, with its state; and the same network in double precision.
struct RandomNetwork
{
    explicit RandomNetwork (const WeightCase& c) : numInputs (c.numInputs), numColumns (c.numInputs + kUnits + 1)
    {
        std::mt19937 random (c.seed);
        std::normal_distribution<float> weight (0.0f, c.weightSpread);
        layerOrder.resize (static_cast<size_t> (kGateRows * numColumns));
        for (auto& w : layerOrder)
            w = weight (random);
        for (int k = 0; k <= kUnits; ++k)
            dense[k] = weight (random);

        packed.resize (layerOrder.size() + LstmKernels::kWeightAlignment / sizeof (float));
        LstmKernels::packWeights (layerOrder.data(), numColumns, alignedPacked());
    }

    float* alignedPacked()
    {
        const auto address = reinterpret_cast<std::uintptr_t> (packed.data());
        const auto misalignment = address % LstmKernels::kWeightAlignment;
        return packed.data() + (misalignment == 0 ? 0 : (LstmKernels::kWeightAlignment - misalignment) / sizeof (float));
    }

    LstmKernels::Network forKernels() { return { alignedPacked(), dense, numInputs }; }

    // One double-precision step from the layer-order weights; returns the output with the skip.
    double referenceStep (std::vector<double>& extendedInput, std::vector<double>& cell, const std::vector<float>& inputs) const
    {
        for (int j = 0; j < numInputs; ++j)
            extendedInput[static_cast<size_t> (j)] = inputs[static_cast<size_t> (j)];

        std::vector<double> gates (kGateRows, 0.0);
        for (int column = 0; column < numColumns; ++column)
            for (int row = 0; row < kGateRows; ++row)
                gates[static_cast<size_t> (row)] += static_cast<double> (layerOrder[static_cast<size_t> (column * kGateRows + row)])
                                                    * extendedInput[static_cast<size_t> (column)];

        const auto sigmoid = [] (double x) { return 1.0 / (1.0 + std::exp (-x)); };
        double output = dense[kUnits];
        for (size_t k = 0; k < kUnits; ++k)
        {
            cell[k] = sigmoid (gates[k]) * cell[k] + sigmoid (gates[kUnits + k]) * std::tanh (gates[3 * kUnits + k]);
            const double hidden = sigmoid (gates[2 * kUnits + k]) * std::tanh (cell[k]);
            extendedInput[static_cast<size_t> (numInputs) + k] = hidden;
            output += dense[k] * hidden;
        }
        return output + inputs[0];
    }

    int numInputs, numColumns;
    std::vector<float> layerOrder, packed;
    alignas (LstmKernels::kWeightAlignment) float dense[48] {};
};

// A channel's state and its inputs, one array per input as the kernels read them.
struct Channel
{
    Channel (const WeightCase& c, unsigned stream)
        : extendedInput (static_cast<size_t> (c.numInputs + kUnits + 1), 0.0f), cell (kUnits, 0.0f),
          inputs (static_cast<size_t> (c.numInputs), std::vector<float> (kSteps)), output (kSteps)
    {
        extendedInput.back() = 1.0f;

        // Inputs that wander, jump now and then, and include exact zeros.
        std::mt19937 random (c.seed * 7919u + stream);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        for (int s = 0; s < kSteps; ++s)
            for (auto& input : inputs)
                input[static_cast<size_t> (s)] = s % 97 == 0 ? 0.0f : c.inputAmplitude * uniform (random) * (s % 13 == 0 ? 8.0f : 1.0f);
    }

    LstmKernels::State state() { return { extendedInput.data(), cell.data() }; }

    // Pointers to sample `from` of each input.
    std::vector<const float*> inputsFrom (int from) const
    {
        std::vector<const float*> pointers;
        for (const auto& input : inputs)
            pointers.push_back (input.data() + from);
        return pointers;
    }

    std::vector<float> extendedInput, cell;
    std::vector<std::vector<float>> inputs;
    std::vector<float> output;
};

// Blocks of varying size, so that state carried between calls is exercised.
template <typename RunBlock>
void forEachBlock (RunBlock&& runBlock)
{
    constexpr int sizes[] = { 1, 512, 3, 64, 17, 1000, 2, 128 };
    for (int start = 0, b = 0; start < kSteps; ++b)
    {
        const int size = std::min (sizes[b % 8], kSteps - start);
        runBlock (start, size);
        start += size;
    }
}

// Weights from gentle to saturating (large weights drive the gates into the exponential's cap and
// zero range and tanh's clamp), for each input count the models use.
const WeightCase kWeightCases[] = {
    { "one input, trained-like weights", 1, 0.15f, 0.5f, 1 },
    { "two inputs, trained-like weights", 2, 0.15f, 0.5f, 2 },
    { "three inputs, trained-like weights", 3, 0.15f, 0.5f, 3 },
    { "one input, saturating weights", 1, 4.0f, 2.0f, 4 },
    { "three inputs, saturating weights", 3, 20.0f, 5.0f, 5 },
    { "two inputs, tiny weights (tanh's linear range)", 2, 1.0e-5f, 1.0f, 6 },
};

class LstmKernelsTest : public ::testing::TestWithParam<WeightCase>
{
};
} // namespace

// The pair is two single runs in one call: the same bits for each state, in every build, including
// in place.
TEST_P (LstmKernelsTest, PairGivesEachStateTheBitsOfItsOwnRun)
{
    const auto& c = GetParam();
    RandomNetwork network (c);

    for (const auto* kernels : availableKernelSets())
    {
        SCOPED_TRACE (kernels->name);
        Channel pairFirst (c, 1), pairSecond (c, 2), aloneFirst (c, 1), aloneSecond (c, 2);

        forEachBlock ([&] (int start, int size) {
            const auto firstInputs = pairFirst.inputsFrom (start);
            const auto secondInputs = pairSecond.inputsFrom (start);
            kernels->runPair (network.forKernels(), pairFirst.state(), pairSecond.state(), firstInputs.data(),
                              secondInputs.data(), pairFirst.output.data() + start, pairSecond.output.data() + start, size);

            // In place: the output overwrites the first input.
            for (auto* alone : { &aloneFirst, &aloneSecond })
            {
                const auto inputs = alone->inputsFrom (start);
                kernels->run (network.forKernels(), alone->state(), inputs.data(), alone->inputs[0].data() + start, size);
            }
        });

        EXPECT_TRUE (sameBits (pairFirst.output, aloneFirst.inputs[0]));
        EXPECT_TRUE (sameBits (pairSecond.output, aloneSecond.inputs[0]));
        EXPECT_TRUE (sameBits (pairFirst.cell, aloneFirst.cell));
        EXPECT_TRUE (sameBits (pairSecond.extendedInput, aloneSecond.extendedInput));

        // The two inputs differ, so the states must too: a pair that ran one state twice fails.
        EXPECT_FALSE (sameBits (pairFirst.output, pairSecond.output));
    }
}

// Each build follows a double-precision forward pass of the same weights, whatever the block sizes.
// Saturating weights make the recurrence chaotic, where float and double part ways; there the
// builds must stay finite and bounded (|hidden| <= 1).
TEST_P (LstmKernelsTest, EveryBuildFollowsTheDoublePrecisionPass)
{
    const auto& c = GetParam();
    RandomNetwork network (c);
    const bool trainedLike = c.weightSpread < 1.0f;

    for (const auto* kernels : availableKernelSets())
    {
        SCOPED_TRACE (kernels->name);
        Channel channel (c, 3);
        forEachBlock ([&] (int start, int size) {
            const auto inputs = channel.inputsFrom (start);
            kernels->run (network.forKernels(), channel.state(), inputs.data(), channel.output.data() + start, size);
        });

        std::vector<double> extendedInput (channel.extendedInput.size(), 0.0), cell (kUnits, 0.0);
        extendedInput.back() = 1.0;
        double largest = 0.0;
        for (int s = 0; s < kSteps; ++s)
        {
            std::vector<float> inputs;
            for (const auto& input : channel.inputs)
                inputs.push_back (input[static_cast<size_t> (s)]);
            const double expected = network.referenceStep (extendedInput, cell, inputs);
            ASSERT_TRUE (std::isfinite (channel.output[static_cast<size_t> (s)])) << "step " << s;
            largest = std::max (largest, std::abs (expected - static_cast<double> (channel.output[static_cast<size_t> (s)])));
        }

        if (trainedLike)
        {
            EXPECT_LT (largest, 1.0e-6); // measured: 2.3e-7 at most
        }

        for (int k = 0; k < kUnits; ++k)
            EXPECT_LE (std::abs (channel.extendedInput[static_cast<size_t> (c.numInputs + k)]), 1.0f);
    }
}

// The vector builds do the portable build's operations in the same order: a session sounds the same
// on every machine (the whole chain's golden recordings tell one float rounding from another).
// Compared over whole runs in varying blocks, so a difference anywhere in the recurrence shows.
TEST_P (LstmKernelsTest, EveryVectorBuildGivesThePortableBuildsBits)
{
    const auto& c = GetParam();
    RandomNetwork network (c);
    const auto& portable = LstmKernels::portableKernels();
    Channel expected (c, 4);
    forEachBlock ([&] (int start, int size) {
        const auto inputs = expected.inputsFrom (start);
        portable.run (network.forKernels(), expected.state(), inputs.data(), expected.output.data() + start, size);
    });

    for (const auto* kernels : availableKernelSets())
    {
        SCOPED_TRACE (kernels->name);
        Channel channel (c, 4);
        forEachBlock ([&] (int start, int size) {
            const auto inputs = channel.inputsFrom (start);
            kernels->run (network.forKernels(), channel.state(), inputs.data(), channel.output.data() + start, size);
        });

        EXPECT_TRUE (sameBits (channel.output, expected.output));
        EXPECT_TRUE (sameBits (channel.cell, expected.cell));
        EXPECT_TRUE (sameBits (channel.extendedInput, expected.extendedInput));
    }
}

INSTANTIATE_TEST_SUITE_P (Weights, LstmKernelsTest, ::testing::ValuesIn (kWeightCases),
                          [] (const auto& caseInfo) { return "Case" + std::to_string (caseInfo.index); });

// The widest build the CPU runs is the one it gets, and the choice does not move on its own.
TEST (LstmKernelsDispatch, ChoosesTheWidestBuildTheCpuRuns)
{
    const auto& best = LstmKernels::kernelsForThisCpu();
    const auto* avx2 = LstmKernels::avx2KernelsIfSupported();
    const auto* avx512 = LstmKernels::avx512KernelsIfSupported();

    EXPECT_EQ (&best, avx512 != nullptr ? avx512 : avx2 != nullptr ? avx2 : &LstmKernels::portableKernels());
    EXPECT_EQ (&LstmKernels::kernelsForThisCpu(), &best);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    const bool cpuHasAvx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    const bool cpuHasAvx512 = cpuHasAvx2 && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                              && __builtin_cpu_supports ("avx512vl");
    EXPECT_EQ (avx2 != nullptr, cpuHasAvx2 && LstmKernels::avx2KernelsIfBuilt() != nullptr);
    EXPECT_EQ (avx512 != nullptr, cpuHasAvx512 && LstmKernels::avx512KernelsIfBuilt() != nullptr);
#endif

    {
        const ScopedKernels portable (LstmKernels::portableKernels());
        EXPECT_EQ (&LstmKernels::activeKernels(), &LstmKernels::portableKernels());
    }
    if (std::getenv ("QUILLON_TEST_LSTM_KERNELS") == nullptr)
    {
        EXPECT_EQ (&LstmKernels::activeKernels(), &best);
    }
}

// A network's weights start on a 64-byte boundary wherever the layer is placed, so no vector load
// of the kernels splits a cache line.
TEST (LstmKernelsLayout, WeightsAreAlignedForTheWidestLoads)
{
    for (int i = 0; i < 4; ++i)
    {
        auto layer = std::make_unique<LstmLayer<1>>();
        auto network = std::make_unique<LstmNetwork<3>>();
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (layer->getPackedWeights()) % LstmKernels::kWeightAlignment, 0u);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (network->lstmLayer.getPackedWeights()) % LstmKernels::kWeightAlignment, 0u);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (network->denseLayer.getWeights()) % LstmKernels::kWeightAlignment, 0u);
    }
}

//==============================================================================
// Models through every build, against the double-precision pass of their files

namespace
{
// Tones, silence, noise and a level step.
std::vector<float> modelSignal (int length)
{
    std::vector<float> input (static_cast<size_t> (length));
    unsigned noise = 1;
    for (int i = 0; i < length; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const float white = static_cast<float> (noise >> 8) / static_cast<float> (1u << 24) * 2.0f - 1.0f;
        const float tone = std::sin (6.28318530718f * static_cast<float> (i) / 37.0f);
        input[static_cast<size_t> (i)] = i < 256 ? 0.0f : i < 1536 ? 0.9f * tone : i < 3072 ? 0.03f * tone : 0.2f * white;
    }
    return input;
}

double largestErrorAgainstReference (const std::string& json, const std::vector<float>& input)
{
    LstmModel model;
    EXPECT_TRUE (model.loadFromJson (json));
    std::vector<float> output (input.size());
    model.process (input.data(), output.data(), static_cast<int> (input.size()));

    ReferenceLstm reference (nlohmann::json::parse (json));
    double largest = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
        largest = std::max (largest, std::abs (reference.step ({ input[i] }) - static_cast<double> (output[i])));
    return largest;
}
} // namespace

TEST (LstmKernelsAccuracy, TheFixtureModelRunsWithin5e7OfDoublePrecisionOnEveryBuild)
{
    const auto json = ProcessorTestSupport::fixtureText ("lstm_model_input1.json");
    const auto input = modelSignal (4096);

    for (const auto* kernels : availableKernelSets())
    {
        const ScopedKernels scoped (*kernels);
        const double largest = largestErrorAgainstReference (json, input);
        EXPECT_LT (largest, 5.0e-7) << kernels->name;
        std::printf ("  %s: fixture within %.3g\n", kernels->name, largest);
    }
}

// Float32 itself keeps the saturated shipped models about 1e-5 from the exact pass.
TEST (LstmKernelsAccuracy, EveryShippedModelRunsWithin2e5OfDoublePrecisionOnEveryBuild)
{
    const auto input = modelSignal (4096);
    int tested = 0;

    for (const auto* kernels : availableKernelSets())
    {
        const ScopedKernels scoped (*kernels);
        double worst = 0.0;
        for (int slot = 0; slot < 60; ++slot)
        {
            const auto name = ModelBankLayout::modelNameForSlot (slot).toStdString();
            int size = 0;
            const char* data = BinaryData::getNamedResource ((name + "_json").c_str(), size);
            if (data == nullptr)
                continue;

            const double largest = largestErrorAgainstReference (std::string (data, static_cast<size_t> (size)), input);
            EXPECT_LT (largest, 2.0e-5) << kernels->name << ", " << name;
            worst = std::max (worst, largest);
            ++tested;
        }
        std::printf ("  %s: shipped models within %.3g\n", kernels->name, worst);
    }

    if (tested == 0)
        GTEST_SKIP() << "no compressor model is embedded in this build";
}
