#pragma once

#include "editor/presets/PresetListWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The second level of the preset menu: a borderless desktop window beside a category row that
// lists that category's presets and reports the chosen one by its global index. It never loads
// anything itself; the category menu shows, places and hides it.
class PresetSubMenu : public PresetListWindow,
                      private juce::Timer
{
public:
    struct MenuItem
    {
        juce::String name;
        int globalIndex = -1;
        bool isSelected = false;
    };

    PresetSubMenu();
    ~PresetSubMenu() override;

    void setItems (const std::vector<MenuItem>& newItems);

    void updateHoverState (juce::Point<int> localPos);
    void ensureSelectedItemVisible();

    // What the tests and the category menu need to see.
    const std::vector<MenuItem>& getItems() const noexcept { return items; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    int getKeyboardIndex() const noexcept { return keyboardIndex; }
    bool isHoverTimerRunning() const noexcept { return isTimerRunning(); }
    int getRowAt (int y) const noexcept;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;

    std::function<void (int)> onItemSelected;
    std::function<void()> onNavigateBack;
    std::function<void()> onDismiss;

private:
    int getNumRows() const noexcept override { return static_cast<int> (items.size()); }
    void paintRow (juce::Graphics& g, int i, int y, int contentWidth) override;
    void timerCallback() override;

    void selectItem (int index);

    std::vector<MenuItem> items;
    int timerCount = 0;
    juce::Font customFont;
    const int maxHeight = 300;
    int pressedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSubMenu)
};
