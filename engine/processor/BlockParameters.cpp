/*
 * Turns the value-tree state's raw parameter atomics into one BlockParameters snapshot. The
 * constructor looks up each atomic once by its ParameterIds name and keeps the pointer, which
 * points into the state's own storage, so the reader must not outlive the state. read() then loads
 * every pointer in one pass: switches become bools, knobs are copied as raw floats, and the
 * equaliser's settings are filled in the same call.
 */
#include "engine/processor/BlockParameters.h"

#include "engine/processor/ParameterIds.h"

namespace
{
// Only exactly 0.0 counts as off, so a raw value of 1.0 or 0.5 is on; the pointer is dereferenced
// unchecked, so it must have been found at construction.
bool isOn (const std::atomic<float>* switchValue) noexcept { return switchValue->load() != 0.0f; }
} // namespace

// Lookups happen here, off the audio thread, so read() never searches the state by string.
BlockParameterReader::BlockParameterReader (juce::AudioProcessorValueTreeState& state)
{
    outtrimKnob = state.getRawParameterValue (ParameterIds::outtrimKnob);
    intrimKnob = state.getRawParameterValue (ParameterIds::intrimKnob);
    drymixKnob = state.getRawParameterValue (ParameterIds::drymixKnob);
    driveKnob = state.getRawParameterValue (ParameterIds::driveKnob);
    outPKnob = state.getRawParameterValue (ParameterIds::outPKnob);
    driveTypeKnob = state.getRawParameterValue (ParameterIds::driveTypeKnob);
    lpKnob = state.getRawParameterValue (ParameterIds::lpKnob);
    hpKnob = state.getRawParameterValue (ParameterIds::hpKnob);
    LFKnob = state.getRawParameterValue (ParameterIds::LFKnob);
    HFKnob = state.getRawParameterValue (ParameterIds::HFKnob);
    LFFreqKnob = state.getRawParameterValue (ParameterIds::LFFreqKnob);
    HFFreqKnob = state.getRawParameterValue (ParameterIds::HFFreqKnob);
    LMFreqKnob = state.getRawParameterValue (ParameterIds::LMFreqKnob);
    HMFreqKnob = state.getRawParameterValue (ParameterIds::HMFreqKnob);
    HMQKnob = state.getRawParameterValue (ParameterIds::HMQKnob);
    LMQKnob = state.getRawParameterValue (ParameterIds::LMQKnob);
    LMKnob = state.getRawParameterValue (ParameterIds::LMKnob);
    HMKnob = state.getRawParameterValue (ParameterIds::HMKnob);
    powerButton = state.getRawParameterValue (ParameterIds::powerButton);
    ultraButton = state.getRawParameterValue (ParameterIds::ultraButton);
    DriveButton = state.getRawParameterValue (ParameterIds::DriveButton);
    LPHPButton = state.getRawParameterValue (ParameterIds::LPHPButton);
    LFButton = state.getRawParameterValue (ParameterIds::LFButton);
    HFButton = state.getRawParameterValue (ParameterIds::HFButton);
    LMButton = state.getRawParameterValue (ParameterIds::LMButton);
    HMButton = state.getRawParameterValue (ParameterIds::HMButton);
    EXPButton = state.getRawParameterValue (ParameterIds::EXPButton);
    TYPEButton = state.getRawParameterValue (ParameterIds::TYPEButton);
    ATKButton = state.getRawParameterValue (ParameterIds::ATKButton);
    AGButton = state.getRawParameterValue (ParameterIds::AGButton);
    PREPOSTButton = state.getRawParameterValue (ParameterIds::PREPOSTButton);
    expLKnob = state.getRawParameterValue (ParameterIds::expLKnob);
    expHKnob = state.getRawParameterValue (ParameterIds::expHKnob);
}

BlockParameters BlockParameterReader::read() const noexcept
{
    // Starts from the struct's defaults, but every field listed below is overwritten, so those
    // defaults never reach the chain.
    BlockParameters p;
    p.powerOn = isOn (powerButton);
    p.driveOn = isOn (DriveButton);
    p.ultra = isOn (ultraButton);
    p.limitMode = isOn (TYPEButton);
    p.slowAttack = isOn (ATKButton);
    p.driveStageFirst = isOn (PREPOSTButton);
    p.autoGainOn = isOn (AGButton);
    p.widthOn = isOn (EXPButton);

    // Knobs are copied unscaled: the input trim stays in dB, and the drive type stays its stepped
    // float, such as 2.0.
    p.inputTrimDb = intrimKnob->load();
    p.drive = driveKnob->load();
    p.driveType = driveTypeKnob->load();
    p.outputTrimDb = outtrimKnob->load();
    p.dryMixPercent = drymixKnob->load();
    p.outputLevel = outPKnob->load();
    p.lowBandWidth = expLKnob->load();
    p.highBandWidth = expHKnob->load();

    // The equaliser's drive switch is taken from p.driveOn rather than loaded again, so both agree
    // within the block.
    auto& eq = p.equaliser;
    eq.driveOn = p.driveOn;
    eq.lowHighPassOn = isOn (LPHPButton);
    eq.lowShelfOn = isOn (LFButton);
    eq.lowMidOn = isOn (LMButton);
    eq.highMidOn = isOn (HMButton);
    eq.highBandOn = isOn (HFButton);
    // Each load is its own atomic read, so a change that lands while read() runs can pair one
    // parameter's old value with another's new one.
    eq.highPassHz = hpKnob->load();
    eq.lowPassHz = lpKnob->load();
    eq.lowShelfGainDb = LFKnob->load();
    eq.lowMidGainDb = LMKnob->load();
    eq.highMidGainDb = HMKnob->load();
    eq.highBandGainDb = HFKnob->load();
    eq.lowShelfSelector = LFFreqKnob->load();
    eq.lowMidSelector = LMFreqKnob->load();
    eq.highMidSelector = HMFreqKnob->load();
    eq.highBandSelector = HFFreqKnob->load();
    return p;
}
