/*
 * Checks the processor's rule that picks a model slot from Ultra, drive type, ratio mode, attack
 * and sample rate against the naming pattern of the shipped models. It also checks the inputs for
 * which no slot exists. A final test loads every slot of both per-channel banks and requires each
 * to process a test sine exactly as a freshly loaded copy of the embedded file of that slot's name
 * does; reserve slots must pass audio through.
 */
#include "engine/compressor/ModelBank.h"
#include "engine/processor/GuipluginAudioProcessor.h"
#include "tests/engine/ProcessorTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace ProcessorTestSupport;

namespace
{
// The family a rate and Ultra select, named by the models' suffix; empty where none exists.
std::string familyFor (double sampleRate, bool ultra)
{
    // Ultra, or any rate above 48 kHz, selects the 96 family; otherwise only exactly 44100 or
    // 48000 has a family. For example, 88200 gives "96" and 44000 gives none.
    if (ultra || sampleRate > 48000.0)
        return "96";
    if (sampleRate == 44100.0)
        return "44";
    if (sampleRate == 48000.0)
        return "48";
    return {};
}

std::vector<float> testSignal()
{
    // 256 samples of a 440 Hz sine at amplitude 0.3, taking the single channel.
    return sine (1, 256, 0.3f, 440.0f, 44100.0).front();
}

std::vector<float> runModel (LstmModel& model, std::vector<float> samples)
{
    // Processes in place on the by-value copy, so the caller's vector is left unchanged.
    model.process (samples.data(), samples.data(), static_cast<int> (samples.size()));
    return samples;
}
} // namespace

TEST (ModelBankTest, SlotRuleSelectsTheModelNamedByAttackRatioDriveTypeAndFamily)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    std::set<int> slotsSeen;

    for (const double rate : rates)
        for (const bool ultra : { false, true })
            for (const bool slowAttack : { true, false })
                for (const bool limitMode : { false, true })
                    for (int driveType = 0; driveType < 5; ++driveType)
                    {
                        // For example, slow attack, drive type 2, compress mode at 44100 gives
                        // "S_R3_C_44".
                        const auto expected = std::string (slowAttack ? "S" : "F") + "_R" + std::to_string (driveType + 1) + "_"
                                              + (limitMode ? "L" : "C") + "_" + familyFor (rate, ultra);
                        SCOPED_TRACE (testing::Message() << rate << " Hz, Ultra " << ultra << ": " << expected);

                        // The loops cover 5 rates × 2 Ultra × 2 attack × 2 ratio × 5 drive types,
                        // 200 calls. Only 60 names exist: 2 attacks × 5 drive types × 2 ratios × 3
                        // families.
                        const auto slot = GuipluginAudioProcessor::modelIndexFor (ultra, static_cast<float> (driveType), limitMode,
                                                                                  slowAttack, rate);
                        ASSERT_TRUE (slot.has_value());
                        ASSERT_GE (*slot, 0);
                        ASSERT_LT (*slot, ModelBankLayout::kShippedModels);
                        EXPECT_EQ (ModelBankLayout::modelNameForSlot (*slot).toStdString(), expected);
                        slotsSeen.insert (*slot);
                    }

    // Every shipped slot is reachable, each by exactly one name.
    EXPECT_EQ (slotsSeen.size(), 60u);

    // Spot checks of the table itself.
    EXPECT_EQ (GuipluginAudioProcessor::modelIndexFor (false, 2.0f, false, true, 44100.0), 2);
    // Slow and fast attack with otherwise equal settings land 10 slots apart here, 2 against 12.
    EXPECT_EQ (GuipluginAudioProcessor::modelIndexFor (false, 2.0f, false, false, 44100.0), 12);
    // Ultra switches 44100 to the 96 family, so this fast-attack setting lands at slot 52.
    EXPECT_EQ (GuipluginAudioProcessor::modelIndexFor (true, 2.0f, false, false, 44100.0), 52);
    EXPECT_EQ (GuipluginAudioProcessor::modelIndexFor (false, 4.0f, true, false, 48000.0), 39);
}

TEST (ModelBankTest, RatesWithoutAFamilyGiveNoSlotUnlessUltraIsOn)
{
    for (const double rate : { 32000.0, 22050.0, 44000.0, 47999.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        EXPECT_FALSE (GuipluginAudioProcessor::modelIndexFor (false, 2.0f, false, true, rate).has_value());
        // Ultra gives a slot even at rates with no family, because the 96 family is used
        // regardless of rate.
        EXPECT_EQ (GuipluginAudioProcessor::modelIndexFor (true, 2.0f, false, true, rate), 42);
    }

    // A drive type that would leave the bank gives no slot either.
    EXPECT_FALSE (GuipluginAudioProcessor::modelIndexFor (true, 50.0f, true, false, 96000.0).has_value());
    // Drive types outside 0 to 4, such as 50 or -2, give no slot.
    EXPECT_FALSE (GuipluginAudioProcessor::modelIndexFor (false, -2.0f, false, true, 44100.0).has_value());
}

// Each shipped slot of both banks holds its embedded file; the reserve slots keep an empty model
// that passes audio through.
TEST (ModelBankTest, BanksHoldTheEmbeddedModelsInSlotOrder)
{
    auto processor = makeProcessor();
    const auto input = testSignal();

    for (int slot = 0; slot < ModelBankLayout::kSlots; ++slot)
    {
        // Slots from kShippedModels up to kSlots are reserve slots with no embedded file.
        const bool shippedSlot = slot < ModelBankLayout::kShippedModels;
        const auto name = shippedSlot ? ModelBankLayout::modelNameForSlot (slot).toStdString() : std::string ("reserve");
        SCOPED_TRACE (testing::Message() << "slot " << slot << " " << name);

        auto& left = processor->getLeftModel (slot);
        auto& right = processor->getRightModel (slot);
        // Left and right must be separate objects, so each channel keeps its own recurrent state.
        ASSERT_NE (&left, &right);

        int numBytes = 0;
        const char* embedded = shippedSlot ? BinaryData::getNamedResource ((name + "_json").c_str(), numBytes) : nullptr;
        // Every shipped slot must have its embedded resource, and a reserve slot none.
        ASSERT_EQ (embedded != nullptr, shippedSlot);
        std::vector<float> expected = input;
        if (embedded != nullptr)
        {
            LstmModel reference;
            ASSERT_TRUE (reference.loadFromJson (embedded, static_cast<size_t> (numBytes)));
            expected = runModel (reference, input);
            // The model must actually change the signal, otherwise the equality below could not
            // tell a loaded slot from an empty one.
            ASSERT_NE (expected, input);
        }

        // Exact equality with a freshly loaded reference means the bank model must still be in its
        // initial state. For reserve slots, the expected output is the unchanged input.
        EXPECT_EQ (runModel (left, input), expected);
        EXPECT_EQ (runModel (right, input), expected);
    }
}
