#pragma once

#include "engine/presets/PresetBox.h"
#include "engine/processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

// A processor whose preset folder (below the test's temporary HOME) starts empty but for "Default",
// and helpers that write presets a test can tell apart by their drive setting.
class PresetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brightvale").deleteRecursively();
        processor = std::make_unique<GuipluginAudioProcessor>();
        manager = processor->getPresetManager();
        root = manager->rootDirectory;
    }

    void TearDown() override
    {
        manager = nullptr;
        processor.reset();
    }

    void setDrive (float value) const
    {
        auto* parameter = processor->getValueTreeState()->getParameter ("driveKnob");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float drive() const { return processor->getValueTreeState()->getRawParameterValue ("driveKnob")->load(); }

    // Writes relativePath (without extension) as a preset with its own drive value.
    void writePreset (const juce::String& relativePath, float driveValue) const
    {
        const auto file = root.getChildFile (relativePath + manager->presetExtension);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        setDrive (driveValue);
        manager->savePreset (file);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    }

    juce::ValueTree& tree() const { return processor->getValueTreeState()->state; }
    juce::String selectedName() const { return tree().getProperty (manager->PRESET_SELECTED_ID).toString(); }
    bool modifiedFlag() const { return tree().getProperty (manager->PRESET_MODIFIED_ID); }
    void setSelectedName (const juce::String& name) const { tree().setProperty (manager->PRESET_SELECTED_ID, name, nullptr); }

    std::unique_ptr<GuipluginAudioProcessor> processor;
    ProcessorPresetManager* manager = nullptr;
    juce::File root;
};
