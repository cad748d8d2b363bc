/*
 * Checks that a freshly built processor shows hosts the parameter set in the table below. For each
 * row, the parameter at the same index must have the row's ID, name, label, type, range and
 * default, and the value tree's raw value must equal that default. The second test sets raw values
 * the way a host does, through the normalised form, and checks that the stored value lands on the
 * parameter's interval and inside its range. The fixture builds a new processor for every test, so
 * values set in one test never reach another.
 */
#include "GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row per parameter in host order. For bool rows only the default is checked; their start, end
// and step are written as 0, 1 and 1 for uniformity.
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

class ParameterLayoutTest : public ::testing::Test
{
protected:
    GuipluginAudioProcessor processor;
};
} // namespace

TEST_F (ParameterLayoutTest, HostSeesThirtyThreeParametersInTableOrder)
{
    const auto& parameters = processor.getParameters();
    // This is an ASSERT so a size mismatch stops the test before the loop indexes the table past
    // its end.
    ASSERT_EQ (parameters.size(), static_cast<int> (std::size (expectedParameters)));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.id);
        // getParameters hands out base pointers, so the cast is needed to reach the ID. A null
        // result means the parameter carries no ID, which fails the test at once.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expected.id);
        EXPECT_EQ (withId->getVersionHint(), 0);
        EXPECT_EQ (withId->getName (100), expected.name);
        // The label is expected to equal the ID, not a unit.
        EXPECT_EQ (withId->getLabel(), expected.id);

        if (expected.isBool)
        {
            auto* toggle = dynamic_cast<juce::AudioParameterBool*> (withId);
            ASSERT_NE (toggle, nullptr);
            // get() is true exactly when the table default is non-zero; for example powerButton
            // has default 1, so it starts on.
            EXPECT_EQ (toggle->get(), expected.defaultValue != 0.0f);
            // getDefaultValue is normalised, and for a 0..1 toggle that equals the raw default, so
            // the table value compares directly.
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (toggle)->getDefaultValue(), expected.defaultValue);
        }
        else
        {
            auto* number = dynamic_cast<juce::AudioParameterFloat*> (withId);
            ASSERT_NE (number, nullptr);
            EXPECT_FLOAT_EQ (number->range.start, expected.start);
            EXPECT_FLOAT_EQ (number->range.end, expected.end);
            EXPECT_FLOAT_EQ (number->range.interval, expected.step);
            // Skew 1 with no symmetric skew means raw and normalised values map linearly, which
            // the snapping cases below depend on.
            EXPECT_FLOAT_EQ (number->range.skew, 1.0f);
            EXPECT_FALSE (number->range.symmetricSkew);
            EXPECT_FLOAT_EQ (number->get(), expected.defaultValue);
            EXPECT_EQ (number->getCategory(), juce::AudioProcessorParameter::genericParameter);
        }

        // The tree's raw value must match each parameter's default, tying the value tree to these
        // same parameter objects.
        EXPECT_FLOAT_EQ (processor.getValueTreeState()->getRawParameterValue (expected.id)->load(),
                         expected.defaultValue);
    }
}

TEST_F (ParameterLayoutTest, SteppedAndFloatValuesSnapToTheirInterval)
{
    // Requested is the raw value sent; stored is the raw value expected back after the parameter
    // applies its interval and range.
    struct Case
    {
        const char* id;
        float requested;
        float stored;
    };
    // Worked cases: driveTypeKnob has step 1, so 2.4 becomes 2 and 2.6 becomes 3; LMFreqKnob 5.51
    // becomes 6; intrimKnob with step 0.1 turns 3.14 into 3.1; hpKnob 20.04 becomes 20; lpKnob
    // 25000 lies past its end and is held at 20000.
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
        // convertTo0to1 maps the raw request into 0..1 through the parameter's range. Setting the
        // normalised value is the host path on which the test expects snapping and clamping.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.requested));
        // The 1e-4 tolerance absorbs float error in values such as 3.1 but is far below any step,
        // so a neighbouring step still fails.
        EXPECT_NEAR (state.getRawParameterValue (c.id)->load(), c.stored, 1e-4f);
    }
}
