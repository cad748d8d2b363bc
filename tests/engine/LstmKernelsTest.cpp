#include "LstmKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using LstmKernels::kGateRows;
using LstmKernels::kUnits;

constexpr int kSteps = 3000;

// One state of a layer with numInputs inputs: the extended input (inputs, hidden, 1.0) and the cell.
struct KernelState
{
    explicit KernelState (int numInputs)
        : extendedInput (static_cast<size_t> (numInputs + kUnits + 1), 0.0f), cell (kUnits, 0.0f)
    {
        extendedInput.back() = 1.0f;
    }

    std::vector<float> extendedInput;
    std::vector<float> cell;
};

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

struct WeightCase
{
    const char* name;
    int numInputs;
    float weightSpread;  // standard deviation of the weights
    float inputAmplitude;
    unsigned seed;
};

std::ostream& operator<< (std::ostream& stream, const WeightCase& c) { return stream << c.name; }

std::vector<float> randomWeights (const WeightCase& c)
{
    std::mt19937 random (c.seed);
    std::normal_distribution<float> weight (0.0f, c.weightSpread);
    std::vector<float> weights (static_cast<size_t> (kGateRows * (c.numInputs + kUnits + 1)));
    for (auto& w : weights)
        w = weight (random);
    return weights;
}

// Inputs that wander, jump now and then, and include exact zeros.
std::vector<std::vector<float>> randomInputs (const WeightCase& c, unsigned stream)
{
    std::mt19937 random (c.seed * 7919u + stream);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<std::vector<float>> inputs (kSteps, std::vector<float> (static_cast<size_t> (c.numInputs)));
    for (int s = 0; s < kSteps; ++s)
        for (auto& value : inputs[static_cast<size_t> (s)])
            value = s % 97 == 0 ? 0.0f : c.inputAmplitude * uniform (random) * (s % 13 == 0 ? 8.0f : 1.0f);
    return inputs;
}

void setInputs (KernelState& state, const std::vector<float>& inputs)
{
    std::copy (inputs.begin(), inputs.end(), state.extendedInput.begin());
}

std::vector<const LstmKernels::KernelSet*> availableKernelSets()
{
    std::vector<const LstmKernels::KernelSet*> sets { &LstmKernels::portableKernels() };
    if (const auto* avx2 = LstmKernels::avx2KernelsIfSupported())
        sets.push_back (avx2);
    return sets;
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

// The pair step is two single steps over one read of the weights: the same bits for each state.
TEST_P (LstmKernelsTest, PairStepGivesEachStateTheBitsOfItsOwnStep)
{
    const auto& c = GetParam();
    const auto weights = randomWeights (c);
    const int numColumns = c.numInputs + kUnits + 1;
    const auto firstInputs = randomInputs (c, 1);
    const auto secondInputs = randomInputs (c, 2);

    for (const auto* kernels : availableKernelSets())
    {
        SCOPED_TRACE (kernels->name);
        KernelState pairFirst (c.numInputs), pairSecond (c.numInputs), aloneFirst (c.numInputs), aloneSecond (c.numInputs);

        for (size_t s = 0; s < kSteps; ++s)
        {
            setInputs (pairFirst, firstInputs[s]);
            setInputs (pairSecond, secondInputs[s]);
            setInputs (aloneFirst, firstInputs[s]);
            setInputs (aloneSecond, secondInputs[s]);

            kernels->stepPair (weights.data(), numColumns, pairFirst.extendedInput.data(), pairFirst.cell.data(),
                               pairSecond.extendedInput.data(), pairSecond.cell.data());
            kernels->step (weights.data(), numColumns, aloneFirst.extendedInput.data(), aloneFirst.cell.data());
            kernels->step (weights.data(), numColumns, aloneSecond.extendedInput.data(), aloneSecond.cell.data());

            ASSERT_TRUE (sameBits (pairFirst.extendedInput, aloneFirst.extendedInput)) << "step " << s;
            ASSERT_TRUE (sameBits (pairFirst.cell, aloneFirst.cell)) << "step " << s;
            ASSERT_TRUE (sameBits (pairSecond.extendedInput, aloneSecond.extendedInput)) << "step " << s;
            ASSERT_TRUE (sameBits (pairSecond.cell, aloneSecond.cell)) << "step " << s;
        }

        // The two inputs differ, so the states must too: a pair step that ran one state twice fails.
        EXPECT_FALSE (sameBits (pairFirst.extendedInput, pairSecond.extendedInput));
    }
}

// The AVX2 build does the portable build's operations in the same order: a session sounds the
// same on every machine. Compared over whole runs, so a difference anywhere in the recurrence shows.
TEST_P (LstmKernelsTest, Avx2BuildGivesThePortableBuildsBits)
{
    const auto* avx2 = LstmKernels::avx2KernelsIfSupported();
    if (avx2 == nullptr)
        GTEST_SKIP() << "no AVX2 on this machine (or not built for it)";

    const auto& c = GetParam();
    const auto weights = randomWeights (c);
    const int numColumns = c.numInputs + kUnits + 1;
    const auto inputs = randomInputs (c, 3);
    const auto& portable = LstmKernels::portableKernels();
    KernelState portableState (c.numInputs), avx2State (c.numInputs);

    for (size_t s = 0; s < kSteps; ++s)
    {
        setInputs (portableState, inputs[s]);
        setInputs (avx2State, inputs[s]);
        portable.step (weights.data(), numColumns, portableState.extendedInput.data(), portableState.cell.data());
        avx2->step (weights.data(), numColumns, avx2State.extendedInput.data(), avx2State.cell.data());

        ASSERT_TRUE (sameBits (portableState.extendedInput, avx2State.extendedInput)) << "step " << s;
        ASSERT_TRUE (sameBits (portableState.cell, avx2State.cell)) << "step " << s;
    }
}

INSTANTIATE_TEST_SUITE_P (Weights, LstmKernelsTest, ::testing::ValuesIn (kWeightCases),
                          [] (const auto& caseInfo) { return "Case" + std::to_string (caseInfo.index); });

// Whichever build the CPU gets, it is one of the two and the choice does not move.
TEST (LstmKernelsDispatch, ChoosesAvx2WhereSupportedAndThePortableBuildOtherwise)
{
    const auto& active = LstmKernels::activeKernels();
    const auto* avx2 = LstmKernels::avx2KernelsIfSupported();

    EXPECT_EQ (&active, avx2 != nullptr ? avx2 : &LstmKernels::portableKernels());
    EXPECT_EQ (&LstmKernels::activeKernels(), &active);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    const bool cpuHasBoth = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    EXPECT_EQ (avx2 != nullptr, cpuHasBoth && LstmKernels::avx2KernelsIfBuilt() != nullptr);
#endif
}
