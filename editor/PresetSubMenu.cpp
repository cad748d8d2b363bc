/*
 * Lists one category's presets as rows in a separate desktop window, with the same hover, keyboard
 * and scroll scheme as the category menu. setItems resets all state, then starts a short timer and
 * a deferred pass that pick up a mouse already resting over the window when it opens and scroll
 * the current preset into view. A click chooses on release, Return or Right chooses through the
 * message loop, and Left and Escape go back to the owner through onNavigateBack and onDismiss.
 * Every choice leaves through onItemSelected with the preset's global index.
 */
#include "PresetSubMenu.h"

namespace
{
constexpr int subMenuWidth = 225;
constexpr int scrollBarWidth = 12;
constexpr int scrollBarInset = 5;
constexpr int scrollBarSpace = 10;
// The hover poll runs every 20 ms for 16 runs, about 320 ms after each setItems.
constexpr int hoverTimerMs = 20;
constexpr int hoverTimerRuns = 16;
constexpr float wheelStepPixels = 50.0f;
constexpr float cornerSize = 6.0f;
constexpr juce::uint32 accentBlue = 0xff4a9eff;
const juce::Colour iconColour { 180, 255, 238 };
} // namespace

// Extra kerning is set once here, so every size derived from customFont keeps it.
PresetSubMenu::PresetSubMenu()
    : customFont (juce::Font (juce::Font::getDefaultTypefaceForFont (juce::Font())).withExtraKerningFactor (0.08f))
{
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    // A click leaves keyboard focus where it is; focus arrives only when the category menu asks
    // for it.
    setMouseClickGrabsKeyboardFocus (false);

    addAndMakeVisible (scrollBar);
    scrollBar.addListener (this);
    scrollBar.setAutoHide (false);
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x801a1a1a));
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xb2ffffff));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xcc2a2a2a));
    scrollBar.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PresetSubMenu::~PresetSubMenu()
{
    // Stops the hover poll so it cannot fire on a destroyed window.
    stopTimer();
    scrollBar.removeListener (this);
}

void PresetSubMenu::setItems (const std::vector<MenuItem>& newItems)
{
    items = newItems;
    // Content is one row per item plus padding above and below; the window is held at maxHeight,
    // and any excess scrolls.
    totalContentHeight = static_cast<int> (items.size()) * itemHeight + 2 * padding;
    setSize (subMenuWidth, juce::jmin (totalContentHeight, maxHeight));

    scrollOffset = 0;
    updateScrollBar();
    // pressedIndex is cleared too, so a press made on the previous list cannot choose from this
    // one.
    hoveredIndex = keyboardIndex = pressedIndex = -1;
    repaint();

    timerCount = 0;
    // Restarts the hover poll, with its run count reset, for each new list.
    startTimer (hoverTimerMs);

    // Deferred until the owner has shown the window; it sets hover from where the mouse already
    // rests and brings the current preset into view.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PresetSubMenu> (this)]
    {
        if (safeThis == nullptr || ! safeThis->isVisible())
            return;
        const auto mouse = juce::Desktop::getMousePosition();
        if (safeThis->getScreenBounds().contains (mouse))
            safeThis->updateHoverState (safeThis->getLocalPoint (nullptr, mouse));
        safeThis->ensureSelectedItemVisible();
    });
}

int PresetSubMenu::getRowAt (int y) const noexcept
{
    // Truncation towards zero puts the top padding on row 0 as well.
    const int row = (y + scrollOffset - padding) / itemHeight;
    return isRow (row) ? row : -1;
}

void PresetSubMenu::updateHoverState (juce::Point<int> localPos)
{
    // Only the span between the top and bottom padding counts, so unlike getRowAt the padding
    // itself gives no row.
    const int contentY = localPos.y + scrollOffset;
    int row = -1;
    if (contentY >= padding && contentY < totalContentHeight - padding)
    {
        row = (contentY - padding) / itemHeight;
        if (! isRow (row))
            row = -1;
    }

    // Any change, including to -1 off the rows, repaints; the keyboard row is left as it is.
    if (row != hoveredIndex)
    {
        hoveredIndex = row;
        repaint();
    }
}

void PresetSubMenu::ensureSelectedItemVisible()
{
    for (size_t i = 0; i < items.size(); ++i)
    {
        // The first selected item gets both the scroll and the keyboard highlight.
        if (items[i].isSelected)
        {
            ensureItemVisible (static_cast<int> (i));
            keyboardIndex = static_cast<int> (i);
            return;
        }
    }
}

void PresetSubMenu::ensureItemVisible (int index)
{
    if (! isRow (index))
        return;

    const int top = padding + index * itemHeight - scrollOffset;
    const int bottom = top + itemHeight;
    // A row above the window is scrolled so its top meets the window top; a row below ends flush
    // with the bottom.
    if (top < 0)
        scrollOffset = padding + index * itemHeight;
    else if (bottom > getHeight())
        scrollOffset += bottom - getHeight();

    // Unlike the category menu, this calls updateScrollBar, which sets both range and thumb from
    // the new offset.
    updateScrollBar();
    repaint();
}

void PresetSubMenu::timerCallback()
{
    // Polling is skipped while the window has focus, so it never takes the highlight from the
    // keyboard.
    if (! hasKeyboardFocus (true))
    {
        const auto mouse = juce::Desktop::getMousePosition();
        if (getScreenBounds().contains (mouse))
        {
            const int row = getRowAt (getLocalPoint (nullptr, mouse).y);
            // Only a row under the mouse takes the highlight; the padding and scroll bar leave it
            // unchanged.
            if (row >= 0 && row != hoveredIndex)
            {
                hoveredIndex = row;
                keyboardIndex = -1;
                repaint();
            }
        }
        else if (hoveredIndex >= 0)
        {
            hoveredIndex = -1;
            repaint();
        }
    }

    // timerCount runs 0 to 15, and the timer stops during the run where it reaches 15, giving 16
    // runs.
    if (timerCount >= hoverTimerRuns - 1)
        stopTimer();
    ++timerCount;
}

void PresetSubMenu::mouseMove (const juce::MouseEvent& event)
{
    // The first real mouse move ends the poll; the mouse events take over.
    stopTimer();
    const int row = getRowAt (event.y);
    // Moving onto the padding keeps the last hovered row highlighted.
    if (row >= 0 && row != hoveredIndex)
    {
        hoveredIndex = row;
        keyboardIndex = -1;
        repaint();
    }
}

void PresetSubMenu::mouseExit (const juce::MouseEvent&)
{
    hoveredIndex = -1;
    if (keyboardIndex < 0)
        repaint();
}

void PresetSubMenu::mouseDown (const juce::MouseEvent& event)
{
    // May be -1 for a press on the padding, which then chooses nothing.
    pressedIndex = getRowAt (event.y);
}

// The pressed row is chosen when the button comes up: the choice removes this window, and a window
// removed while its button is down never hears the release, so the framework would take the
// user's next click for the end of this one.
void PresetSubMenu::mouseUp (const juce::MouseEvent&)
{
    // The row pressed is chosen wherever the button is released.
    const int row = pressedIndex;
    pressedIndex = -1;
    if (row >= 0)
        selectItem (row);
}

void PresetSubMenu::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (totalContentHeight <= getHeight())
        return;

    // Scrolling runs from 0 to content height minus window height; a list that fits ignores the
    // wheel.
    const auto limit = static_cast<float> (totalContentHeight - getHeight());
    const auto newOffset = juce::jlimit (0.0f, limit, static_cast<float> (scrollOffset) - wheelStepPixels * wheel.deltaY);
    if (! juce::approximatelyEqual (newOffset, static_cast<float> (scrollOffset)))
    {
        scrollOffset = juce::roundToInt (newOffset);
        scrollBar.setCurrentRangeStart (scrollOffset);
        repaint();
    }
}

bool PresetSubMenu::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey)
    {
        navigateUp();
        return true;
    }
    if (key == juce::KeyPress::downKey)
    {
        navigateDown();
        return true;
    }
    if (key == juce::KeyPress::leftKey)
    {
        if (onNavigateBack)
            onNavigateBack();
        return true;
    }
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::rightKey)
    {
        const int row = activeIndex();
        if (! isRow (row))
            return true;
        // Right on the preset already loaded does nothing, while Return chooses it again.
        if (key == juce::KeyPress::rightKey && items[static_cast<size_t> (row)].isSelected)
            return true;

        // The choice closes and hides this window, which must not happen inside its own key handler.
        const int globalIndex = items[static_cast<size_t> (row)].globalIndex;
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PresetSubMenu> (this), globalIndex]
        {
            if (safeThis == nullptr)
                return;
            // A copy: the choice may destroy this window, and its callbacks with it.
            auto callback = safeThis->onItemSelected;
            if (callback)
                callback (globalIndex);
        });
        // Return and Right are consumed even when no row is active.
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        if (onDismiss)
            onDismiss();
        return true;
    }
    return false;
}

void PresetSubMenu::navigateUp()
{
    // With no keyboard row, navigation starts from the hovered row, or from row 0.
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

void PresetSubMenu::navigateDown()
{
    // Without a hovered row this leaves -1, so the first Down press lands on row 0.
    if (keyboardIndex < 0)
        keyboardIndex = hoveredIndex;
    if (keyboardIndex < static_cast<int> (items.size()) - 1)
    {
        ++keyboardIndex;
        hoveredIndex = -1;
        ensureItemVisible (keyboardIndex);
        repaint();
    }
}

void PresetSubMenu::selectItem (int index)
{
    if (! isRow (index))
        return;
    // A copy: the choice may destroy this window, and its callbacks with it.
    auto callback = onItemSelected;
    if (callback)
        callback (items[static_cast<size_t> (index)].globalIndex);
}

void PresetSubMenu::focusGained (FocusChangeType)
{
    // On focus, a hovered row becomes the keyboard row; otherwise the current preset is chosen, or
    // row 0 if no item is selected.
    if (keyboardIndex < 0 && hoveredIndex < 0)
    {
        if (! items.empty())
        {
            keyboardIndex = 0;
            for (size_t i = 0; i < items.size(); ++i)
            {
                if (items[i].isSelected)
                {
                    keyboardIndex = static_cast<int> (i);
                    break;
                }
            }
        }
    }
    else if (hoveredIndex >= 0)
    {
        keyboardIndex = hoveredIndex;
        hoveredIndex = -1;
    }
    repaint();
}

void PresetSubMenu::focusLost (FocusChangeType)
{
    repaint();
}

void PresetSubMenu::resized()
{
    updateScrollBar();
}

void PresetSubMenu::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &scrollBar)
    {
        scrollOffset = juce::roundToInt (newRangeStart);
        repaint();
    }
}

void PresetSubMenu::updateScrollBar()
{
    if (totalContentHeight > getHeight())
    {
        scrollBar.setVisible (true);
        scrollBar.setBounds (getLocalBounds().removeFromRight (scrollBarWidth).reduced (0, scrollBarInset));
        // The whole window height is the view here, as there is no header.
        scrollBar.setRangeLimits (0.0, static_cast<double> (totalContentHeight));
        scrollBar.setCurrentRange (static_cast<double> (scrollOffset), static_cast<double> (getHeight()));
    }
    else
    {
        scrollBar.setVisible (false);
        // When every row fits, the offset goes back to 0 so a shorter list is not left scrolled.
        scrollOffset = 0;
    }
}

void PresetSubMenu::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto bounds = getLocalBounds().toFloat();

    constexpr int shadowSteps = 15;
    // Sixteen rings at half-pixel steps, so the shadow reaches 7.5 px, half the category menu's
    // 20.
    for (int i = shadowSteps; i >= 0; --i)
    {
        const float fade = 1.0f - static_cast<float> (i) / static_cast<float> (shadowSteps);
        g.setColour (juce::Colours::black.withAlpha (0.35f * fade * fade));
        g.fillRoundedRectangle (bounds.expanded (static_cast<float> (i) * 0.5f), cornerSize);
    }

    g.setColour (juce::Colour (77, 77, 77));
    g.fillRoundedRectangle (bounds, cornerSize);

    // Unlike the category menu, this width is not clamped at zero.
    const int contentWidth = scrollBar.isVisible() ? width - scrollBarSpace : width;
    const auto body = bounds.withWidth (static_cast<float> (contentWidth));

    // A fixed seed draws the same grain at every paint.
    juce::Random grain (24);
    for (int i = 0; i < 200; ++i)
    {
        const float x = grain.nextFloat() * static_cast<float> (contentWidth);
        const float y = grain.nextFloat() * static_cast<float> (height);
        const float alpha = grain.nextFloat() * 0.025f;
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillEllipse (x, y, 0.8f, 0.8f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x331a1a1a), body.getCentreX(), body.getY(),
                                             juce::Colour (0x660f0f0f), body.getCentreX(), body.getBottom(), false));
    g.fillRoundedRectangle (body, cornerSize);

    g.setColour (juce::Colour (0x0dffffff));
    g.drawRoundedRectangle (body.reduced (0.5f), cornerSize, 1.0f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Rows are clipped away from the scroll bar strip.
        g.reduceClipRegion (0, 0, contentWidth, height);

        const int active = activeIndex();
        const auto nameFont = customFont.withHeight (14.0f).withStyle (juce::Font::plain);
        for (int i = 0; i < static_cast<int> (items.size()); ++i)
        {
            // Rows start below the top padding and move up by the scroll offset.
            const int y = padding - scrollOffset + i * itemHeight;
            if (y + itemHeight < 0 || y > height)
                continue;

            const auto& item = items[static_cast<size_t> (i)];
            const bool isActive = i == active;
            juce::Rectangle<int> row (0, y, contentWidth, itemHeight);

            if (isActive)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2d2d2d), 0.0f, static_cast<float> (y),
                                                         juce::Colour (0xff262626), static_cast<float> (contentWidth),
                                                         static_cast<float> (y), false));
                g.fillRect (row);
                g.setColour (juce::Colour (accentBlue).withAlpha (0.6f));
                g.fillRect (row.removeFromLeft (2));
            }
            // The loaded preset keeps a dark fill when not active and always gets a full-strength
            // 3 px blue bar, drawn over the active row's fainter 2 px bar.
            if (item.isSelected)
            {
                if (! isActive)
                {
                    g.setColour (juce::Colour (0xff1f1f1f));
                    g.fillRect (row);
                }
                g.setColour (juce::Colour (accentBlue));
                g.fillRect (0, y, 3, itemHeight);
            }

            const auto fy = static_cast<float> (y);
            g.setColour (iconColour.withAlpha (isActive || item.isSelected ? 0.7f : 0.4f));
            g.drawRoundedRectangle (12.0f, fy + 10.0f, 12.0f, 12.0f, 2.0f, 1.2f);
            g.fillEllipse (16.5f, fy + 14.5f, 3.0f, 3.0f);

            g.setFont (nameFont);
            g.setColour (item.isSelected ? juce::Colours::white
                                         : juce::Colours::white.withAlpha (isActive ? 0.9f : 0.65f));
            const auto nameArea = row.reduced (35, 0);
            g.drawText (item.name, nameArea.withWidth (juce::jmin (nameArea.getWidth(), contentWidth - 70)),
                        juce::Justification::centredLeft, true);

            if (item.isSelected)
            {
                const auto strip = row.removeFromRight (35);
                // The 16 px disc sits at strip x + 9, so its centre is 17 px into the 35 px strip.
                const float discX = static_cast<float> (strip.getX() + 17 - 8);
                const float discY = fy + 8.0f;
                g.setColour (juce::Colour (accentBlue));
                g.fillEllipse (discX, discY, 16.0f, 16.0f);

                juce::Path tick;
                tick.startNewSubPath (discX + 4.0f, discY + 8.0f);
                tick.lineTo (discX + 7.0f, discY + 10.0f);
                tick.lineTo (discX + 12.0f, discY + 5.0f);
                g.setColour (juce::Colour (0xff121212));
                g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }

            // Divider under every row except the last, inset 15 px on each side.
            if (i < static_cast<int> (items.size()) - 1)
            {
                g.setColour (juce::Colour (0x08ffffff));
                g.fillRect (15, y + itemHeight - 1, contentWidth - 30, 1);
            }
        }
    }

    g.setColour (juce::Colour (0x0dffffff));
    // A one-pixel light line near the top edge, drawn after the rows, across the full width
    // including the scroll bar.
    g.fillRect (0, 1, width, 1);
}
