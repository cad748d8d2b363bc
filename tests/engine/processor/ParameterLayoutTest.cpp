/*
 * Checks the parameter list the processor shows a host against a fixed table of 33 entries: order,
 * ids, names, labels, ranges and defaults. Switches are compared call by call with a framework
 * bool parameter built from the same id, name, default and label, so hosts and saved states cannot
 * tell them apart. Float and stepped parameters are checked for linear ranges and for values that
 * snap to their interval. The last test sets odd normalised values, saves the state, changes every
 * parameter and restores, and expects back what the host read before the save.
 */
#include "engine/processor/GuipluginAudioProcessor.h"
#include "engine/processor/SwitchParameter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// One row per host parameter, at the same index the host uses. isBool picks the branch the first
// test checks, and start, end and step are read only for non-switches. defaultValue is in real
// units, which for a switch is 0 or 1.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    bool isBool;
    float start, end, step, defaultValue;
};

// Host order, ranges and defaults as hosts, saved projects and preset files know them.
const ExpectedParameter expectedParameters[] = {
    { "intrimKnob", "Input Adj", false, -12, 12, 0.1f, 0 },
    { "outtrimKnob", "Output Adj", false, -12, 12, 0.1f, 0 },
    { "drymixKnob", "Dry Mix", false, 0, 100, 0.001f, 100 },
    { "driveKnob", "Drive", false, 0.1496f, 1, 0.0001f, 0.1496f },
    { "outPKnob", "Output", false, 0, 2, 0.0001f, 1 },
    { "driveTypeKnob", "Drive Type", false, 0, 4, 1, 2 },
    { "lpKnob", "Low Pass", false, 8000, 20000, 0.1f, 20000 },
    { "hpKnob", "High Pass Filter", false, 20, 110, 0.1f, 20 },
    { "LFFreqKnob", "Low Shelf Freq", false, 0, 2, 1, 1 },
    { "HFFreqKnob", "High Shelf Freq", false, 0, 2, 1, 2 },
    { "LFKnob", "Low Shelf Filter", false, -16, 16, 0.001f, 0 },
    { "HFKnob", "High Shelf Filter", false, -16, 16, 0.001f, 0 },
    { "LMKnob", "Low Mids Gain", false, -10, 10, 0.001f, 0 },
    { "HMKnob", "High Mids Gain", false, -10, 10, 0.001f, 0 },
    { "LMQKnob", "Low Mids Bandwidth", false, 0.1f, 1, 0.001f, 0.55f },
    { "HMQKnob", "High Mids Bandwidth", false, 0.1f, 1, 0.001f, 0.1f },
    { "LMFreqKnob", "Low Mids Freq", false, 0, 6, 1, 1 },
    { "HMFreqKnob", "High Mids Freq", false, 0, 6, 1, 2 },
    { "expLKnob", "LowBand Expander", false, 0, 1, 0.0001f, 0.5f },
    { "expHKnob", "HighBand Expander", false, 0, 1, 0.0001f, 0.5f },
    { "ultraButton", "Ultra Mode", true, 0, 1, 1, 0 },
    { "powerButton", "Power Switch", true, 0, 1, 1, 1 },
    { "DriveButton", "Drive On/Off", true, 0, 1, 1, 1 },
    { "LPHPButton", "LP/HP OnOff", true, 0, 1, 1, 0 },
    { "HFButton", "HF Switch", true, 0, 1, 1, 1 },
    { "EXPButton", "Stereo Exp On/Off", true, 0, 1, 1, 0 },
    { "LFButton", "LF Switch", true, 0, 1, 1, 1 },
    { "HMButton", "HM Switch", true, 0, 1, 1, 1 },
    { "LMButton", "LM Switch", true, 0, 1, 1, 1 },
    { "ATKButton", "Attack", true, 0, 1, 1, 1 },
    { "TYPEButton", "RATIO", true, 0, 1, 1, 0 },
    { "AGButton", "AUTOGAIN", true, 0, 1, 1, 1 },
    { "PREPOSTButton", "EQ pre post", true, 0, 1, 1, 1 },
};

// gtest builds a new fixture for each test, so each test starts from an unprepared processor at
// its defaults.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    GuipluginAudioProcessor processor;
};
} // namespace

TEST_F (ParameterLayoutTest, HostSeesThirtyThreeParametersInTableOrder)
{
    const auto& parameters = processor.getParameters();
    // 20 float or stepped parameters and 13 switches; the 13 is checked again in the switch test.
    ASSERT_EQ (parameters.size(), static_cast<int> (std::size (expectedParameters)));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expected.id);
        EXPECT_EQ (withId->getVersionHint(), 0);
        EXPECT_EQ (withId->getName (100), expected.name);
        // The label is expected to be the parameter id, not a unit.
        EXPECT_EQ (withId->getLabel(), expected.id);

        if (expected.isBool)
        {
            auto* toggle = dynamic_cast<SwitchParameter*> (withId);
            ASSERT_NE (toggle, nullptr);
            EXPECT_EQ (toggle->get(), expected.defaultValue != 0.0f);
            // A switch runs from 0 to 1, so its normalised default is the table's default itself.
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (toggle)->getDefaultValue(), expected.defaultValue);

            // What a host and a saved state see is the framework's bool parameter's.
            const juce::AudioParameterBool framework ({ expected.id, 0 }, expected.name, expected.defaultValue != 0.0f,
                                                      juce::AudioParameterBoolAttributes().withLabel (expected.id));
            // Compared through base-class references so the virtual calls resolve as they do when
            // a host makes them.
            const juce::AudioProcessorParameter& bool_ = framework;
            const juce::AudioProcessorParameter& ours = *toggle;
            EXPECT_EQ (ours.getDefaultValue(), bool_.getDefaultValue());
            EXPECT_EQ (ours.getValue(), bool_.getValue());
            EXPECT_EQ (ours.getNumSteps(), bool_.getNumSteps());
            EXPECT_EQ (ours.isDiscrete(), bool_.isDiscrete());
            EXPECT_EQ (ours.isBoolean(), bool_.isBoolean());
            EXPECT_EQ (ours.isAutomatable(), bool_.isAutomatable());
            EXPECT_EQ (ours.isMetaParameter(), bool_.isMetaParameter());
            EXPECT_EQ (ours.isOrientationInverted(), bool_.isOrientationInverted());
            EXPECT_EQ (ours.getCategory(), bool_.getCategory());
            EXPECT_EQ (ours.getAllValueStrings(), bool_.getAllValueStrings());
            EXPECT_EQ (toggle->getNormalisableRange().interval, framework.getNormalisableRange().interval);
            // 0.3 and 0.5 test where the switch's text turns from off to on, and a length of 2
            // tests shortened text.
            for (const float v : { 0.0f, 0.3f, 0.5f, 1.0f })
                for (const int length : { 2, 100 })
                    EXPECT_EQ (ours.getText (v, length), bool_.getText (v, length)) << v;
            // Mixed case, numbers outside 0 and 1, nonsense and empty text must all parse as the
            // framework parses them.
            for (const char* text : { "On", "off", "YES", "no", "true", "False", "1", "0", "2", "maybe", "" })
                EXPECT_EQ (ours.getValueForText (text), bool_.getValueForText (text)) << text;
        }
        else
        {
            auto* number = dynamic_cast<juce::AudioParameterFloat*> (withId);
            ASSERT_NE (number, nullptr);
            EXPECT_FLOAT_EQ (number->range.start, expected.start);
            EXPECT_FLOAT_EQ (number->range.end, expected.end);
            EXPECT_FLOAT_EQ (number->range.interval, expected.step);
            // A skew of 1 means the normalised value maps linearly onto the range.
            EXPECT_FLOAT_EQ (number->range.skew, 1.0f);
            EXPECT_FALSE (number->range.symmetricSkew);
            EXPECT_FLOAT_EQ (number->get(), expected.defaultValue);
            EXPECT_EQ (number->getCategory(), juce::AudioProcessorParameter::genericParameter);
        }

        // The value tree holds values in real units, so lpKnob must read 20000 here, not 1.
        EXPECT_FLOAT_EQ (processor.getValueTreeState()->getRawParameterValue (expected.id)->load(),
                         expected.defaultValue);
    }
}

TEST_F (ParameterLayoutTest, SteppedAndFloatValuesSnapToTheirInterval)
{
    struct Case
    {
        const char* id;
        float requested;
        float stored;
    };
    // Each row gives a requested value and the value expected after snapping: driveTypeKnob has a
    // step of 1, so 2.4 becomes 2 and 2.6 becomes 3, and intrimKnob has a step of 0.1, so 3.14
    // becomes 3.1. 25000 is above lpKnob's end, so 20000 is expected.
    const Case cases[] = {
        { "driveTypeKnob", 2.4f, 2.0f },
        { "driveTypeKnob", 2.6f, 3.0f },
        { "LMFreqKnob", 5.51f, 6.0f },
        { "intrimKnob", 3.14f, 3.1f },
        { "driveKnob", 0.5f, 0.5f },
        { "hpKnob", 20.04f, 20.0f },
        { "lpKnob", 25000.0f, 20000.0f },
    };

    auto& state = *processor.getValueTreeState();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (c.id));
        ASSERT_NE (parameter, nullptr);
        // Set through the normalised value, the same path a host's automation takes.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.requested));
        EXPECT_NEAR (state.getRawParameterValue (c.id)->load(), c.stored, 1e-4f);
    }
}

// A host may set a switch to any normalised value; it holds only on or off, so the host reads back
// 0 or 1, a save keeps that, and a restore gives the same back. The continuous and stepped
// parameters keep the values they were restored to.
TEST_F (ParameterLayoutTest, SwitchesHoldOnlyOnOrOffAndRestoreWhatTheHostReads)
{
    // 0.49999 and 0.5 sit on either side of the threshold: the first must read back as off and the
    // second as on.
    const float requests[] = { 0.42f, 0.05f, 0.5f, 0.49999f, 0.73f, 1.0f, 0.0f, 0.999f };
    auto& parameters = processor.getParameters();

    for (const float request : requests)
    {
        SCOPED_TRACE (testing::Message() << "set to " << request);
        std::map<std::string, float> read;
        int switches = 0;
        for (int index = 0; index < parameters.size(); ++index)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
            ASSERT_NE (parameter, nullptr);
            // Every parameter gets some in-between value, shifted so they do not all agree.
            const float value = std::fmod (request + 0.037f * static_cast<float> (index), 1.0f);
            parameter->setValueNotifyingHost (parameter->isBoolean() ? request : value);
            // Records what the host reads back after the set, which is the snapped value and not
            // the request.
            read[parameter->paramID.toStdString()] = parameter->getValue();
            if (parameter->isBoolean())
            {
                ++switches;
                EXPECT_EQ (parameter->getValue(), request < 0.5f ? 0.0f : 1.0f) << parameter->paramID;
                EXPECT_EQ (processor.getValueTreeState()->getRawParameterValue (parameter->paramID)->load(),
                           parameter->getValue())
                    << parameter->paramID;
            }
        }
        EXPECT_EQ (switches, 13);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        // Changed: every switch the other way, every other parameter elsewhere.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (1.0f - parameter->getValue());

        // The restore follows the flip, so every value that matches the record must have come from
        // the saved state.
        processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        for (auto* parameter : parameters)
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
            // Switches must match exactly; the other parameters are allowed 1e-6 of float
            // rounding.
            if (parameter->isBoolean())
                EXPECT_EQ (parameter->getValue(), read[id.toStdString()]) << id;
            else
                EXPECT_NEAR (parameter->getValue(), read[id.toStdString()], 1.0e-6f) << id;
        }
    }
}
