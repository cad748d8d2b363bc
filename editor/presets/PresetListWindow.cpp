/*
 * Supplies the scrolling, highlighting and painting shared by the preset menu levels; subclasses
 * give the row count and draw single rows. scrollOffset, in pixels, is the list's one scroll
 * state: the wheel, the keys and the scroll bar all write it, and updateScrollBar pushes it back
 * to the bar and resets it when the content fits. Two indices light a row, with keyboardIndex
 * winning over hoveredIndex in activeIndex, and mouse hover clears the keyboard index so that only
 * one source lights a row at a time.
 */
#include "editor/presets/PresetListWindow.h"

namespace
{
// scrollBarSpace is the list width given up while the bar shows.
constexpr int scrollBarWidth = 12;
constexpr int scrollBarInset = 5;
constexpr int scrollBarSpace = 10;
// The offset moves by this many pixels per unit of the wheel's deltaY.
constexpr float wheelStepPixels = 50.0f;
} // namespace

PresetListWindow::PresetListWindow (int rowHeightToUse, int listTopToUse, int listPaddingToUse)
    : rowHeight (rowHeightToUse), listTop (listTopToUse), listPadding (listPaddingToUse)
{
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    // Needed so the arrow keys, Return and Escape reach the subclasses' key handlers.
    setWantsKeyboardFocus (true);

    addAndMakeVisible (scrollBar);
    scrollBar.addListener (this);
    scrollBar.setAutoHide (false);
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x801a1a1a));
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xb2ffffff));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xcc2a2a2a));
    scrollBar.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PresetListWindow::~PresetListWindow()
{
    scrollBar.removeListener (this);
}

int PresetListWindow::rowAtListY (int y) const noexcept
{
    // Truncation towards zero puts the top padding on row 0 as well.
    const int row = (y - listTop + scrollOffset - listPadding) / rowHeight;
    return isRow (row) ? row : -1;
}

int PresetListWindow::getListWidth() const noexcept
{
    // jmax keeps a window narrower than scrollBarSpace at width 0 rather than a negative width.
    return scrollBar.isVisible() ? juce::jmax (0, getWidth() - scrollBarSpace) : getWidth();
}

void PresetListWindow::hoverRow (int row)
{
    hoveredIndex = row;
    // Clearing the keyboard row hands the highlight to the mouse, since activeIndex prefers the
    // keyboard row.
    keyboardIndex = -1;
    repaint();
}

bool PresetListWindow::handleArrowKey (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey)
    {
        // Returns true for up and down even when already at an end, so the key is consumed either
        // way.
        navigateUp();
        return true;
    }
    if (key == juce::KeyPress::downKey)
    {
        navigateDown();
        return true;
    }
    return false;
}

void PresetListWindow::navigateUp()
{
    if (keyboardIndex < 0)
        keyboardIndex = hoveredIndex >= 0 ? hoveredIndex : 0;
    if (keyboardIndex > 0)
    {
        --keyboardIndex;
        hoveredIndex = -1;
        ensureItemVisible (keyboardIndex);
        repaint();
    }
}

void PresetListWindow::navigateDown()
{
    if (keyboardIndex < 0)
        keyboardIndex = hoveredIndex;
    if (keyboardIndex < getNumRows() - 1)
    {
        ++keyboardIndex;
        hoveredIndex = -1;
        ensureItemVisible (keyboardIndex);
        repaint();
    }
}

void PresetListWindow::ensureItemVisible (int index)
{
    if (! isRow (index))
        return;

    // The row's top within the scrolled view, not counting the band above it.
    const int top = listPadding + index * rowHeight - scrollOffset;
    const int bottom = top + rowHeight;
    const int view = getViewHeight();
    // Example: rows 32, padding 7, view 100, offset 0, index 3: top 103 and bottom 135, so the
    // offset becomes 35 and the row ends flush with the view's bottom; a row above the view is
    // brought to its top instead.
    if (top < 0)
        scrollOffset = listPadding + index * rowHeight;
    else if (bottom > view)
        scrollOffset += bottom - view;

    // Neither branch clamps the offset; updateScrollBar hands the new start to the bar, or resets
    // it to 0 when the list fits.
    updateScrollBar();
    repaint();
}

void PresetListWindow::mouseExit (const juce::MouseEvent&)
{
    hoveredIndex = -1;
    // Repaints only when the hover was what showed; a keyboard row stays lit regardless.
    if (keyboardIndex < 0)
        repaint();
}

void PresetListWindow::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int view = getViewHeight();
    const int content = getContentHeight();
    if (content <= view)
        return;

    // Wheel up (positive deltaY) scrolls towards the top: offset 100 with deltaY 0.5 gives 75,
    // clamped to 0..content - view.
    const auto newOffset = juce::jlimit (0.0f, static_cast<float> (content - view),
                                         static_cast<float> (scrollOffset) - wheelStepPixels * wheel.deltaY);
    if (! juce::approximatelyEqual (newOffset, static_cast<float> (scrollOffset)))
    {
        scrollOffset = juce::roundToInt (newOffset);
        // Keeps the bar's thumb in step with the wheel.
        scrollBar.setCurrentRangeStart (scrollOffset);
        repaint();
    }
}

void PresetListWindow::focusLost (FocusChangeType)
{
    repaint();
}

void PresetListWindow::resized()
{
    updateScrollBar();
}

void PresetListWindow::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &scrollBar)
    {
        scrollOffset = juce::roundToInt (newRangeStart);
        repaint();
    }
}

void PresetListWindow::updateScrollBar()
{
    const int content = getContentHeight();
    const int view = getViewHeight();
    if (content > view)
    {
        scrollBar.setVisible (true);
        // The bar sits at the right edge below the band, inset 5 px at top and bottom.
        scrollBar.setBounds (getLocalBounds().withTrimmedTop (listTop).removeFromRight (scrollBarWidth).reduced (0, scrollBarInset));
        // The limits span the whole content and the range spans the view, so the thumb covers view
        // / content of the track.
        scrollBar.setRangeLimits (0.0, static_cast<double> (content));
        scrollBar.setCurrentRange (static_cast<double> (scrollOffset), static_cast<double> (view));
    }
    else
    {
        scrollBar.setVisible (false);
        // Resetting stops rows staying scrolled out of sight once everything fits.
        scrollOffset = 0;
    }
}

void PresetListWindow::paintShadowAndBody (juce::Graphics& g, int shadowSteps, float spreadPerStep, float cornerSize,
                                           juce::Colour body) const
{
    const auto bounds = getLocalBounds().toFloat();
    // Drawn from the widest, faintest layer inward: at i = shadowSteps the alpha is 0, at i = 0 it
    // is 0.35, and each layer is i * spreadPerStep wider than the body.
    for (int i = shadowSteps; i >= 0; --i)
    {
        const float fade = 1.0f - static_cast<float> (i) / static_cast<float> (shadowSteps);
        g.setColour (juce::Colours::black.withAlpha (0.35f * fade * fade));
        g.fillRoundedRectangle (bounds.expanded (static_cast<float> (i) * spreadPerStep), cornerSize);
    }

    g.setColour (body);
    g.fillRoundedRectangle (bounds, cornerSize);
}

void PresetListWindow::paintGrain (juce::Graphics& g, int seed, int dots, float maxAlpha, float dotSize) const
{
    // The grain stops at the list width, leaving the scroll bar's strip bare.
    const auto width = static_cast<float> (getListWidth());
    const auto height = static_cast<float> (getHeight());
    // A fixed seed draws the same grain at every paint.
    juce::Random grain (seed);
    for (int i = 0; i < dots; ++i)
    {
        const float x = grain.nextFloat() * width;
        const float y = grain.nextFloat() * height;
        const float alpha = grain.nextFloat() * maxAlpha;
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillEllipse (x, y, dotSize, dotSize);
    }
}

void PresetListWindow::paintRows (juce::Graphics& g)
{
    const int listWidth = getListWidth();
    const int height = getHeight();
    juce::Graphics::ScopedSaveState saved (g);
    // Rows scrolled above the list's start are cut off at the band's edge.
    g.reduceClipRegion (juce::Rectangle<int> (0, listTop, listWidth, height - listTop));

    for (int i = 0; i < getNumRows(); ++i)
    {
        const int y = getRowTop (i);
        // Rows lying wholly outside the window are skipped without calling paintRow.
        if (y + rowHeight < 0 || y > height)
            continue;
        paintRow (g, i, y, listWidth);
    }
}
