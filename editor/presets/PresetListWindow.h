#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What both levels of the preset menu have in common: a borderless window with a list of rows of
// one height, below a band that stays put, scrolled by wheel, scroll bar or the arrow keys, with
// one row lit by the mouse or the keyboard. Each level says what its rows hold and how they look.
class PresetListWindow : public juce::Component,
                         private juce::ScrollBar::Listener
{
public:
    ~PresetListWindow() override;

    void navigateUp();
    void navigateDown();
    void ensureItemVisible (int index);

    int getScrollOffset() const noexcept { return scrollOffset; }
    bool isScrollBarShown() const noexcept { return scrollBar.isVisible(); }

    void mouseExit (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

protected:
    // listTop: the fixed band above the list; listPadding: the space inside the list above its first
    // row and below its last, scrolled with the rows.
    PresetListWindow (int rowHeight, int listTop, int listPadding);

    virtual int getNumRows() const noexcept = 0;
    // Called with the clip already on the list; y is the row's top in this window.
    virtual void paintRow (juce::Graphics& g, int index, int y, int listWidth) = 0;

    bool isRow (int index) const noexcept { return index >= 0 && index < getNumRows(); }
    int activeIndex() const noexcept { return keyboardIndex >= 0 ? keyboardIndex : hoveredIndex; }
    // The row under y, counting the list's padding as part of its first row; no band check.
    int rowAtListY (int y) const noexcept;
    int getRowTop (int index) const noexcept { return listTop + listPadding + index * rowHeight - scrollOffset; }
    int getContentHeight() const noexcept { return getNumRows() * rowHeight + 2 * listPadding; }
    int getListWidth() const noexcept;

    bool handleArrowKey (const juce::KeyPress& key);
    void hoverRow (int row);
    void updateScrollBar();

    void paintShadowAndBody (juce::Graphics& g, int shadowSteps, float spreadPerStep, float cornerSize,
                             juce::Colour body) const;
    void paintGrain (juce::Graphics& g, int seed, int dots, float maxAlpha, float dotSize) const;
    void paintRows (juce::Graphics& g);

    // The one accent both levels mark rows with.
    static constexpr juce::uint32 accentBlue = 0xff4a9eff;

    const int rowHeight;
    const int listTop;
    const int listPadding;
    int hoveredIndex = -1;
    int keyboardIndex = -1;
    int scrollOffset = 0;
    juce::ScrollBar scrollBar { true };

private:
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    int getViewHeight() const noexcept { return getHeight() - listTop; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListWindow)
};
