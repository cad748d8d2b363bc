/*
 * Checks that BlockParameterReader copies each plugin parameter into the right field of
 * BlockParameters. Two tables pair a parameter id with a lambda that picks the field expected to
 * hold it. The knob test sets every knob at once to a different normalised value, reads once, and
 * compares each field with the parameter's raw value. The switch test flips one switch at a time,
 * reads before and after, expects only that switch's field to invert, and then puts the switch
 * back.
 */
#include "engine/processor/BlockParameters.h"
#include "tests/engine/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using ProcessorTestSupport::makeProcessor;
using ProcessorTestSupport::rawParameter;
using ProcessorTestSupport::setParameter;

// Pairs a parameter id with the float field of a read BlockParameters that should mirror that
// parameter's raw value.
struct KnobField
{
    const char* id;
    std::function<float (const BlockParameters&)> field;
};

struct SwitchField
{
    const char* id;
    std::function<bool (const BlockParameters&)> field;
};

// The position of an entry sets the normalised value the first test gives it, 0.05 for the first
// and 0.9 for the eighteenth.
const std::vector<KnobField> kKnobs = {
    { "intrimKnob", [] (const BlockParameters& p) { return p.inputTrimDb; } },
    { "driveKnob", [] (const BlockParameters& p) { return p.drive; } },
    { "driveTypeKnob", [] (const BlockParameters& p) { return p.driveType; } },
    { "outtrimKnob", [] (const BlockParameters& p) { return p.outputTrimDb; } },
    { "drymixKnob", [] (const BlockParameters& p) { return p.dryMixPercent; } },
    { "outPKnob", [] (const BlockParameters& p) { return p.outputLevel; } },
    { "expLKnob", [] (const BlockParameters& p) { return p.lowBandWidth; } },
    { "expHKnob", [] (const BlockParameters& p) { return p.highBandWidth; } },
    { "hpKnob", [] (const BlockParameters& p) { return p.equaliser.highPassHz; } },
    { "lpKnob", [] (const BlockParameters& p) { return p.equaliser.lowPassHz; } },
    { "LFKnob", [] (const BlockParameters& p) { return p.equaliser.lowShelfGainDb; } },
    { "LMKnob", [] (const BlockParameters& p) { return p.equaliser.lowMidGainDb; } },
    { "HMKnob", [] (const BlockParameters& p) { return p.equaliser.highMidGainDb; } },
    { "HFKnob", [] (const BlockParameters& p) { return p.equaliser.highBandGainDb; } },
    { "LFFreqKnob", [] (const BlockParameters& p) { return p.equaliser.lowShelfSelector; } },
    { "LMFreqKnob", [] (const BlockParameters& p) { return p.equaliser.lowMidSelector; } },
    { "HMFreqKnob", [] (const BlockParameters& p) { return p.equaliser.highMidSelector; } },
    { "HFFreqKnob", [] (const BlockParameters& p) { return p.equaliser.highBandSelector; } },
};

// The DriveButton entry reads the conjunction of the top-level and equaliser drive flags, so both
// copies take part in the check.
const std::vector<SwitchField> kSwitches = {
    { "powerButton", [] (const BlockParameters& p) { return p.powerOn; } },
    { "DriveButton", [] (const BlockParameters& p) { return p.driveOn && p.equaliser.driveOn; } },
    { "ultraButton", [] (const BlockParameters& p) { return p.ultra; } },
    { "TYPEButton", [] (const BlockParameters& p) { return p.limitMode; } },
    { "ATKButton", [] (const BlockParameters& p) { return p.slowAttack; } },
    { "PREPOSTButton", [] (const BlockParameters& p) { return p.driveStageFirst; } },
    { "AGButton", [] (const BlockParameters& p) { return p.autoGainOn; } },
    { "EXPButton", [] (const BlockParameters& p) { return p.widthOn; } },
    { "LPHPButton", [] (const BlockParameters& p) { return p.equaliser.lowHighPassOn; } },
    { "LFButton", [] (const BlockParameters& p) { return p.equaliser.lowShelfOn; } },
    { "LMButton", [] (const BlockParameters& p) { return p.equaliser.lowMidOn; } },
    { "HMButton", [] (const BlockParameters& p) { return p.equaliser.highMidOn; } },
    { "HFButton", [] (const BlockParameters& p) { return p.equaliser.highBandOn; } },
};
} // namespace

// Every knob moved to its own value at once: a field wired to the wrong parameter reads another's.
TEST (BlockParametersTest, EachKnobLandsInItsOwnField)
{
    auto processor = makeProcessor();
    auto& state = *processor->getValueTreeState();
    for (size_t i = 0; i < kKnobs.size(); ++i)
    {
        auto* parameter = state.getParameter (kKnobs[i].id);
        // The values step by 0.05, so no two knobs get the same normalised value, and a field
        // wired to a neighbour's parameter differs from its own raw value.
        parameter->setValueNotifyingHost (0.05f + 0.05f * static_cast<float> (i));
    }

    // A single read after all knobs are set, so each field is compared while every other knob
    // holds a distinct value.
    const auto parameters = BlockParameterReader (state).read();
    for (const auto& knob : kKnobs)
        EXPECT_EQ (knob.field (parameters), rawParameter (*processor, knob.id)) << knob.id;
}

// One switch flipped at a time: its field follows it and no other switch field moves.
TEST (BlockParametersTest, EachSwitchMovesOnlyItsOwnField)
{
    auto processor = makeProcessor();
    auto& state = *processor->getValueTreeState();
    // One reader serves every read, so each read() must reflect the parameter values at the time
    // of the call.
    const BlockParameterReader reader (state);

    for (const auto& flipped : kSwitches)
    {
        SCOPED_TRACE (flipped.id);
        const auto before = reader.read();
        // The current raw value decides the flip direction, so a switch that starts on is turned
        // off and one that starts off is turned on.
        const bool wasOn = rawParameter (*processor, flipped.id) != 0.0f;
        setParameter (*processor, flipped.id, wasOn ? 0.0f : 1.0f);
        const auto after = reader.read();

        for (const auto& other : kSwitches)
            EXPECT_EQ (other.field (after), &other == &flipped ? ! other.field (before) : other.field (before)) << other.id;

        // Restoring the switch means each later switch is flipped from the processor's starting
        // state, not after earlier flips.
        setParameter (*processor, flipped.id, wasOn ? 1.0f : 0.0f);
    }
}
