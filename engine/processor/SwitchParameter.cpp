/*
 * Implements the on/off parameter. Its atomic value is written only through `snapped`, so it only
 * ever holds 0 or 1 for the audio thread to read. The text conversions map onto those same two
 * states.
 */
#include "engine/processor/SwitchParameter.h"

SwitchParameter::SwitchParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                  bool defaultOn, const juce::String& parameterLabel)
    : juce::RangedAudioParameter (parameterId, parameterName,
                                  juce::AudioProcessorParameterWithIDAttributes().withLabel (parameterLabel)),
      value (defaultOn ? 1.0f : 0.0f),
      defaultValue (defaultOn ? 1.0f : 0.0f)
{
    // Fails the build on a platform where the atomic would need a lock.
    static_assert (std::atomic<float>::is_always_lock_free, "the audio thread reads the value");
}

float SwitchParameter::getValue() const { return value.load(); }

// 0.5 stores 1 and 0.49 stores 0, so `getValue` returns exactly what the host's value meant.
void SwitchParameter::setValue (float newValue) { value.store (snapped (newValue)); }

float SwitchParameter::getDefaultValue() const { return defaultValue; }

int SwitchParameter::getNumSteps() const { return 2; }

bool SwitchParameter::isDiscrete() const { return true; }

bool SwitchParameter::isBoolean() const { return true; }

juce::String SwitchParameter::getText (float normalisedValue, int) const
{
    return normalisedValue >= 0.5f ? TRANS ("On") : TRANS ("Off");
}

float SwitchParameter::getValueForText (const juce::String& text) const
{
    const auto lowercase = text.toLowerCase();
    // The words are compared against the lowercased input after translation. When none match, the
    // text is parsed as an integer: "2" gives on, and "abc" parses as 0, giving off.
    for (const auto* on : { "on", "yes", "true" })
        if (lowercase == TRANS (on))
            return 1.0f;
    for (const auto* off : { "off", "no", "false" })
        if (lowercase == TRANS (off))
            return 0.0f;
    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}
