/*
 * Builds the processor's parameter layout from one constant table. Each row gives an ID, a display
 * name, a kind, a range, a step and a default. `createParameterLayout` walks the rows in order. It
 * makes a `SwitchParameter` for each toggle and a linear `AudioParameterFloat` for every other
 * row. Because rows are added in table order, moving a row changes the index a host sees for that
 * parameter and for each one after it.
 */
#include "engine/processor/GuipluginAudioProcessor.h"
#include "engine/processor/ParameterIds.h"
#include "engine/processor/SwitchParameter.h"

namespace
{
// The kind only chooses the parameter class. Continuous and stepped rows both become floats and
// differ only by the step written in their row.
enum class Kind
{
    continuous,
    // With start 0 and step 1 the value counts positions: `driveTypeKnob` spans 0 to 4, giving
    // five positions with a default of 2.
    stepped, // a float with interval 1, used as an index
    toggle
};

struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    float start;
    float end;
    float step;
    // For float rows the default is given in the row's own units and should lie between start and
    // end, e.g. Dry Mix defaults to 100 on 0 to 100.
    float defaultValue; // 0 or 1 for a toggle
};

// Host order: the host's parameter index is the row's position.
constexpr ParameterRow parameterTable[] = {
    { ParameterIds::intrimKnob,    "Input Adj",           Kind::continuous, -12.0f,   12.0f,    0.1f,    0.0f },
    { ParameterIds::outtrimKnob,   "Output Adj",          Kind::continuous, -12.0f,   12.0f,    0.1f,    0.0f },
    { ParameterIds::drymixKnob,    "Dry Mix",             Kind::continuous, 0.0f,     100.0f,   0.001f,  100.0f },
    { ParameterIds::driveKnob,     "Drive",               Kind::continuous, 0.1496f,  1.0f,     0.0001f, 0.1496f },
    { ParameterIds::outPKnob,      "Output",              Kind::continuous, 0.0f,     2.0f,     0.0001f, 1.0f },
    { ParameterIds::driveTypeKnob, "Drive Type",          Kind::stepped,    0.0f,     4.0f,     1.0f,    2.0f },
    { ParameterIds::lpKnob,        "Low Pass",            Kind::continuous, 8000.0f,  20000.0f, 0.1f,    20000.0f },
    { ParameterIds::hpKnob,        "High Pass Filter",    Kind::continuous, 20.0f,    110.0f,   0.1f,    20.0f },
    { ParameterIds::LFFreqKnob,    "Low Shelf Freq",      Kind::stepped,    0.0f,     2.0f,     1.0f,    1.0f },
    { ParameterIds::HFFreqKnob,    "High Shelf Freq",     Kind::stepped,    0.0f,     2.0f,     1.0f,    2.0f },
    { ParameterIds::LFKnob,        "Low Shelf Filter",    Kind::continuous, -16.0f,   16.0f,    0.001f,  0.0f },
    { ParameterIds::HFKnob,        "High Shelf Filter",   Kind::continuous, -16.0f,   16.0f,    0.001f,  0.0f },
    { ParameterIds::LMKnob,        "Low Mids Gain",       Kind::continuous, -10.0f,   10.0f,    0.001f,  0.0f },
    { ParameterIds::HMKnob,        "High Mids Gain",      Kind::continuous, -10.0f,   10.0f,    0.001f,  0.0f },
    { ParameterIds::LMQKnob,       "Low Mids Bandwidth",  Kind::continuous, 0.1f,     1.0f,     0.001f,  0.55f },
    { ParameterIds::HMQKnob,       "High Mids Bandwidth", Kind::continuous, 0.1f,     1.0f,     0.001f,  0.1f },
    { ParameterIds::LMFreqKnob,    "Low Mids Freq",       Kind::stepped,    0.0f,     6.0f,     1.0f,    1.0f },
    { ParameterIds::HMFreqKnob,    "High Mids Freq",      Kind::stepped,    0.0f,     6.0f,     1.0f,    2.0f },
    { ParameterIds::expLKnob,      "LowBand Expander",    Kind::continuous, 0.0f,     1.0f,     0.0001f, 0.5f },
    { ParameterIds::expHKnob,      "HighBand Expander",   Kind::continuous, 0.0f,     1.0f,     0.0001f, 0.5f },
    { ParameterIds::ultraButton,   "Ultra Mode",          Kind::toggle,     0.0f,     1.0f,     1.0f,    0.0f },
    { ParameterIds::powerButton,   "Power Switch",        Kind::toggle,     0.0f,     1.0f,     1.0f,    1.0f },
    { ParameterIds::DriveButton,   "Drive On/Off",        Kind::toggle,     0.0f,     1.0f,     1.0f,    1.0f },
    { ParameterIds::LPHPButton,    "LP/HP OnOff",         Kind::toggle,     0.0f,     1.0f,     1.0f,    0.0f },
    { ParameterIds::HFButton,      "HF Switch",           Kind::toggle,     0.0f,     1.0f,     1.0f,    1.0f },
    { ParameterIds::EXPButton,     "Stereo Exp On/Off",   Kind::toggle,     0.0f,     1.0f,     1.0f,    0.0f },
    { ParameterIds::LFButton,      "LF Switch",           Kind::toggle,     0.0f,     1.0f,     1.0f,    1.0f },
    { ParameterIds::HMButton,      "HM Switch",           Kind::toggle,     0.0f,     1.0f,     1.0f,    1.0f },
    { ParameterIds::LMButton,      "LM Switch",           Kind::toggle,     0.0f,     1.0f,     1.0f,    1.0f },
    { ParameterIds::ATKButton,     "Attack",              Kind::toggle,     0.0f,     1.0f,     1.0f,    1.0f },
    { ParameterIds::TYPEButton,    "RATIO",               Kind::toggle,     0.0f,     1.0f,     1.0f,    0.0f },
    { ParameterIds::AGButton,      "AUTOGAIN",            Kind::toggle,     0.0f,     1.0f,     1.0f,    1.0f },
    { ParameterIds::PREPOSTButton, "EQ pre post",         Kind::toggle,     0.0f,     1.0f,     1.0f,    1.0f },
};

// Every `ParameterID` gets this same version hint, so all parameters share it.
constexpr int parameterVersionHint = 0;
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout GuipluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& row : parameterTable)
    {
        const juce::ParameterID id { row.id, parameterVersionHint };
        // Every parameter's label is its own ID.
        const juce::String label (row.id);

        if (row.kind == Kind::toggle)
        {
            // Any non-zero default means on. The start, end and step of toggle rows are not read.
            layout.add (std::make_unique<SwitchParameter> (id, row.name, row.defaultValue != 0.0f, label));
        }
        else
        {
            // A skew of 1 keeps the mapping linear. The step sets the snapping grain, e.g. 0.0001
            // across Drive's 0.1496 to 1.
            const juce::NormalisableRange<float> range (row.start, row.end, row.step, 1.0f);
            // Each float gets the generic category and its own ID as the unit label.
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, row.name, range, row.defaultValue,
                juce::AudioParameterFloatAttributes().withLabel (label).withCategory (
                    juce::AudioProcessorParameter::genericParameter)));
        }
    }

    return layout;
}
