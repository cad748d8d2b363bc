#include "engine/compressor/ModelBank.h"
#include "engine/lstm/LstmModel.h"
#include "engine/processor/GuipluginAudioProcessor.h"
#include "tests/engine/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ProcessorTestSupport;

namespace
{
constexpr int kBlockSize = 160;
constexpr int kBlocks = 12;

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Two different signals, so that the pair's states part at the first sample.
std::vector<float> channelSignal (int channel)
{
    std::vector<float> samples (kBlockSize * kBlocks);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (channel == 0 ? 0.5f : -0.8f) * std::sin (0.013f * static_cast<float> (i) * (channel == 0 ? 1.0f : 2.3f));
    return samples;
}

std::unique_ptr<LstmModel> loadedModel (const char* fixture)
{
    auto model = std::make_unique<LstmModel>();
    EXPECT_TRUE (model->loadFromJson (fixtureText (fixture)));
    return model;
}

// Conditioning per block: held, stepped (a ramp within the block) and back.
float conditioningForBlock (int block) { return block < 4 ? 0.3f : (block < 8 ? 0.75f : 0.2f); }

struct PairRun
{
    std::vector<float> left, right;
};

// The pair through processPair / processConditionedPair, block by block, in place.
PairRun runAsPair (LstmModel& left, LstmModel& right, bool conditioned)
{
    PairRun run { channelSignal (0), channelSignal (1) };
    for (int block = 0; block < kBlocks; ++block)
    {
        float* l = run.left.data() + block * kBlockSize;
        float* r = run.right.data() + block * kBlockSize;
        if (conditioned)
            LstmModel::processConditionedPair (left, right, l, r, conditioningForBlock (block), l, r, kBlockSize);
        else
            LstmModel::processPair (left, right, l, r, l, r, kBlockSize);
    }
    return run;
}

// Each model on its own, as the processor ran them before pairs.
PairRun runEachAlone (LstmModel& left, LstmModel& right, bool conditioned)
{
    PairRun run { channelSignal (0), channelSignal (1) };
    LstmModel* models[] = { &left, &right };
    std::vector<float>* channels[] = { &run.left, &run.right };
    for (int block = 0; block < kBlocks; ++block)
        for (int channel = 0; channel < 2; ++channel)
        {
            float* samples = channels[channel]->data() + block * kBlockSize;
            if (conditioned)
                models[channel]->processConditioned (samples, conditioningForBlock (block), samples, kBlockSize);
            else
                models[channel]->process (samples, samples, kBlockSize);
        }
    return run;
}

struct PairCase
{
    const char* name;
    const char* fixture;
    bool conditioned;
    bool rightIsCopy;         // otherwise loaded separately from the same file: equal values, no shared block
    bool rightConditionedApart; // the right model heard another conditioning value before the run
};

std::ostream& operator<< (std::ostream& stream, const PairCase& c) { return stream << c.name; }

class LstmModelPairTest : public ::testing::TestWithParam<PairCase>
{
};
} // namespace

// Whether the pair shares one pass over the weights or falls back to one model at a time, each
// channel gets exactly what its model alone would give, ramps and carried state included.
TEST_P (LstmModelPairTest, EachChannelGetsTheBitsOfItsModelAlone)
{
    const auto& c = GetParam();
    const auto prototype = loadedModel (c.fixture);

    auto makePair = [&]
    {
        auto left = std::make_unique<LstmModel> (*prototype);
        auto right = c.rightIsCopy ? std::make_unique<LstmModel> (*prototype) : loadedModel (c.fixture);
        if (c.rightConditionedApart)
        {
            std::vector<float> warm (8, 0.1f);
            right->processConditioned (warm.data(), 0.9f, warm.data(), static_cast<int> (warm.size()));
            right->reset();
        }
        return std::make_pair (std::move (left), std::move (right));
    };

    auto [pairLeft, pairRight] = makePair();
    auto [aloneLeft, aloneRight] = makePair();
    EXPECT_EQ (pairLeft->hasSameWeightsAs (*pairRight), c.rightIsCopy);

    const auto pair = runAsPair (*pairLeft, *pairRight, c.conditioned);
    const auto alone = runEachAlone (*aloneLeft, *aloneRight, c.conditioned);

    EXPECT_TRUE (sameBits (pair.left, alone.left));
    EXPECT_TRUE (sameBits (pair.right, alone.right));
    EXPECT_NE (pair.left, channelSignal (0)) << "the network must have acted";
}

INSTANTIATE_TEST_SUITE_P (
    Pairs, LstmModelPairTest,
    ::testing::Values (PairCase { "copies, one input", "lstm_model_input1.json", false, true, false },
                       PairCase { "copies, conditioned with ramps", "lstm_model_input2.json", true, true, false },
                       PairCase { "separate loads of one file", "lstm_model_input1.json", false, false, false },
                       PairCase { "copies at different conditioning values", "lstm_model_input2.json", true, true, true }),
    [] (const auto& caseInfo) { return "Case" + std::to_string (caseInfo.index); });

// A copy shares the weights until either side loads: then only that side changes.
TEST (LstmModelSharing, LoadingIntoACopyLeavesTheOthersWeightsAlone)
{
    const auto original = loadedModel ("lstm_model_input1.json");
    LstmModel copy = *original;
    ASSERT_TRUE (copy.hasSameWeightsAs (*original));

    LstmModel untouchedReference = *original;
    ASSERT_TRUE (copy.loadFromJson (fixtureText ("lstm_model_input2.json")));
    EXPECT_FALSE (copy.hasSameWeightsAs (*original));

    auto run = [] (LstmModel model)
    {
        auto samples = channelSignal (0);
        model.reset();
        model.process (samples.data(), samples.data(), static_cast<int> (samples.size()));
        return samples;
    };
    EXPECT_TRUE (sameBits (run (*original), run (untouchedReference)));

    // A file rejected for its shapes loads nothing and keeps sharing the block.
    LstmModel rejected = *original;
    const std::string tooShort = R"({ "model_data": { "input_size": 1 }, "state_dict": {
        "rec.weight_ih_l0": [[0.1]], "rec.weight_hh_l0": [[0.1]], "rec.bias_ih_l0": [0.1],
        "rec.bias_hh_l0": [0.1], "lin.weight": [[0.1]], "lin.bias": [0.1] } })";
    EXPECT_FALSE (rejected.loadFromJson (tooShort));
    EXPECT_TRUE (rejected.hasSameWeightsAs (*original));
}

// The banks' copies of an embedded model share its weights, within a processor and across
// processors alive at the same time, so a pair runs in one pass and instances cost little memory.
TEST (EmbeddedModelStoreTest, ProcessorsAndTheirBanksShareEachEmbeddedModel)
{
    auto first = makeProcessor();
    auto second = makeProcessor();
    int embedded = 0;

    for (int slot = 0; slot < ModelBankLayout::kShippedModels; ++slot)
    {
        const auto stored = EmbeddedModelStore::modelForSlot (slot);
        if (stored == nullptr)
            continue;

        SCOPED_TRACE (slot);
        ++embedded;
        EXPECT_TRUE (first->getLeftModel (slot).hasSameWeightsAs (*stored));
        EXPECT_TRUE (first->getRightModel (slot).hasSameWeightsAs (*stored));
        EXPECT_TRUE (second->getLeftModel (slot).hasSameWeightsAs (*stored));
        EXPECT_NE (&first->getLeftModel (slot), &first->getRightModel (slot));
    }

    EXPECT_EQ (embedded, ModelBankLayout::kShippedModels);
}
