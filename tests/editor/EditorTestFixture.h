#pragma once

#include "editor/window/EditorWindowSize.h"
#include "editor/window/GuipluginAudioProcessorEditor.h"
#include "engine/presets/PresetBox.h"
#include "engine/processor/GuipluginAudioProcessor.h"
#include "tests/editor/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillon::test
{
using Editor = quillon::ui::GuipluginAudioProcessorEditor;

// The settings file the editor keeps its scale in (below the test's temporary HOME).
inline juce::File editorSettingsFile()
{
    juce::ApplicationProperties properties;
    properties.setStorageParameters (quillon::ui::windowsize::settingsOptions());
    return quillon::ui::windowsize::settingsFile (properties)->getFile();
}

// Writes the settings file by hand, with the ratio as the text a damaged or edited file may hold.
inline void storeSizeRatioText (const juce::String& text)
{
    const auto file = editorSettingsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"sizeRatio\" val=\""
                          + text + "\"/>\n</PROPERTIES>\n");
}

// A fresh processor with no settings file and an empty preset folder but for "Default"; the
// editor it opens is a window on the desktop.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editorSettingsFile().deleteFile();
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brightvale").deleteRecursively();
        processor = std::make_unique<GuipluginAudioProcessor>();
        // A missing preset file would otherwise open a native file chooser.
        processor->getPresetManager()->chooseFile = [] (const ProcessorPresetManager::FileRequest&) { return juce::File(); };
    }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
    }

    Editor& openEditor (bool onDesktop = true)
    {
        editor.reset (dynamic_cast<Editor*> (processor->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr) << "createEditor returned something else";
        if (onDesktop)
        {
            editor->setTopLeftPosition (60, 40);
            parkPointer();
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            editor->toFront (true);
            EXPECT_TRUE (waitForWindowAtRest (*editor))
                << "the editor's window was not mapped and placed in time: " << describeWindow (*editor);
        }
        return *editor;
    }

    void closeEditor()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor->getValueTreeState()->getParameter (id);
    }

    float plainValue (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    void setPlainValue (const juce::String& id, float value)
    {
        parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value));
    }

    juce::File presetRoot() const { return processor->getPresetManager()->rootDirectory; }

    std::unique_ptr<GuipluginAudioProcessor> processor;
    std::unique_ptr<Editor> editor;
};
} // namespace quillon::test
