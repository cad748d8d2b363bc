#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// An on/off parameter whose normalised value is only ever exactly 0 or 1. A value a host sets
// snaps to the state it means (below 0.5 is off), so what a host reads back is what a saved state
// restores. In every other respect, the ID, name, label, default, texts, steps and the boolean and
// discrete flags, hosts and saved states see the framework's bool parameter.
class SwitchParameter : public juce::RangedAudioParameter
{
public:
    SwitchParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultOn,
                     const juce::String& parameterLabel);

    bool get() const noexcept { return value.load() >= 0.5f; }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    static float snapped (float normalisedValue) noexcept { return normalisedValue >= 0.5f ? 1.0f : 0.0f; }

    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    std::atomic<float> value;
    const float defaultValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};
