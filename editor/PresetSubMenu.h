/*
 * Declares the preset list's second-level window, whose rows are MenuItem values passed in through
 * setItems. Two cursors are kept: hoveredIndex follows the mouse and keyboardIndex follows the
 * arrow keys, and activeIndex prefers the keyboard one whenever it is set. The list can be taller
 * than the window, so scrollOffset and totalContentHeight drive the vertical scroll bar. Results
 * leave only through the three callbacks, which the category menu assigns.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The second level of the preset menu: a borderless desktop window beside a category row that
// lists that category's presets and reports the chosen one by its global index. It never loads
// anything itself; the category menu shows, places and hides it.
class PresetSubMenu : public juce::Component,
                      private juce::Timer,
                      private juce::ScrollBar::Listener
{
public:
    // One row. The category menu builds these in its own preset order and marks the row whose
    // global index matches the current preset.
    struct MenuItem
    {
        juce::String name;
        // Stays -1 unless the builder sets it.
        int globalIndex = -1;
        bool isSelected = false;
    };

    PresetSubMenu();
    ~PresetSubMenu() override;

    void setItems (const std::vector<MenuItem>& newItems);

    void updateHoverState (juce::Point<int> localPos);
    void navigateUp();
    void navigateDown();
    void ensureItemVisible (int index);
    void ensureSelectedItemVisible();

    // What the tests and the category menu need to see.
    const std::vector<MenuItem>& getItems() const noexcept { return items; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    int getKeyboardIndex() const noexcept { return keyboardIndex; }
    int getScrollOffset() const noexcept { return scrollOffset; }
    bool isScrollBarShown() const noexcept { return scrollBar.isVisible(); }
    bool isHoverTimerRunning() const noexcept { return isTimerRunning(); }
    int getRowAt (int y) const noexcept;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    // Receives the chosen row's globalIndex.
    std::function<void (int)> onItemSelected;
    // The category menu's handler hides this window and hands the keyboard highlight back to the
    // category row.
    std::function<void()> onNavigateBack;
    std::function<void()> onDismiss;

private:
    void timerCallback() override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    void selectItem (int index);
    void updateScrollBar();
    // A keyboard position of 0 or more wins over the mouse; with both at -1 the result is -1,
    // meaning no row.
    int activeIndex() const noexcept { return keyboardIndex >= 0 ? keyboardIndex : hoveredIndex; }
    // Bounds check for row indices; -1 and anything past the last item fail.
    bool isRow (int index) const noexcept { return index >= 0 && index < static_cast<int> (items.size()); }

    std::vector<MenuItem> items;
    int hoveredIndex = -1;
    int keyboardIndex = -1;
    int timerCount = 0;
    juce::Font customFont;
    // Pixel sizes; maxHeight caps the window, and a longer list scrolls instead of growing.
    const int itemHeight = 32;
    const int padding = 7;
    const int maxHeight = 300;
    juce::ScrollBar scrollBar { true };
    int scrollOffset = 0;
    int totalContentHeight = 0;
    // -1 when no press is pending on a row.
    int pressedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSubMenu)
};
