/*
 * Implements the second level of the preset menu: a fixed-width list of a category's presets, with
 * no band above the rows and a tick on the selected one. A choice leaves through onItemSelected
 * carrying the entry's number in the flat preset list, while onNavigateBack and onDismiss carry
 * the left and Escape keys out. After setItems, a short timer and one posted call light the row
 * under a mouse that has not moved, since no mouse event arrives then, and real mouse movement
 * stops that timer. A press chooses only when it is released on the same row, and key choices are
 * posted to the message loop.
 */
#include "editor/presets/PresetSubMenu.h"

namespace
{
constexpr int subMenuWidth = 225;
constexpr int itemHeight = 32;
constexpr int padding = 7;
constexpr int hoverTimerMs = 20;
// At 20 ms per tick, the hover poll lasts 16 ticks, about 320 ms after each setItems.
constexpr int hoverTimerRuns = 16;
constexpr float cornerSize = 6.0f;
const juce::Colour iconColour { 180, 255, 238 };
} // namespace

// A listTop of 0 puts the list at the window's top edge.
PresetSubMenu::PresetSubMenu()
    : PresetListWindow (itemHeight, 0, padding),
      customFont (juce::Font (juce::Font::getDefaultTypefaceForFont (juce::Font())).withExtraKerningFactor (0.08f))
{
    // Clicks leave keyboard focus where it is, so a mouse choice does not pull focus into the
    // menu.
    setMouseClickGrabsKeyboardFocus (false);
}

PresetSubMenu::~PresetSubMenu()
{
    stopTimer();
}

void PresetSubMenu::setItems (const std::vector<MenuItem>& newItems)
{
    items = newItems;
    // The window grows with its rows up to maxHeight: 5 items give 5 * 32 + 2 * 7 = 174 px, and
    // past the cap the scroll bar takes over.
    setSize (subMenuWidth, juce::jmin (getContentHeight(), maxHeight));

    scrollOffset = 0;
    updateScrollBar();
    // A new list starts scrolled to the top with nothing lit or pressed.
    hoveredIndex = keyboardIndex = pressedIndex = -1;
    repaint();

    timerCount = 0;
    startTimer (hoverTimerMs);

    // Posted so it runs after the caller has placed and shown the window; the SafePointer check
    // covers a menu closed or deleted in the meantime.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PresetSubMenu> (this)]
    {
        if (safeThis == nullptr || ! safeThis->isVisible())
            return;
        const auto mouse = juce::Desktop::getMousePosition();
        if (safeThis->getScreenBounds().contains (mouse))
            safeThis->updateHoverState (safeThis->getLocalPoint (nullptr, mouse));
        // Runs after the hover check and sets keyboardIndex, so the selected row is the one lit
        // even with the mouse over another.
        safeThis->ensureSelectedItemVisible();
    });
}

int PresetSubMenu::getRowAt (int y) const noexcept
{
    return rowAtListY (y);
}

void PresetSubMenu::updateHoverState (juce::Point<int> localPos)
{
    const int contentY = localPos.y + scrollOffset;
    int row = -1;
    // Unlike rowAtListY, the padding above the first row and below the last lights nothing: with
    // offset 0, y 3 gives contentY 3, below the padding of 7, so the row is -1. Unlike hoverRow,
    // it also leaves keyboardIndex alone.
    if (contentY >= padding && contentY < getContentHeight() - padding)
    {
        row = (contentY - padding) / itemHeight;
        if (! isRow (row))
            row = -1;
    }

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
        // Only the first selected item is used.
        if (items[i].isSelected)
        {
            ensureItemVisible (static_cast<int> (i));
            keyboardIndex = static_cast<int> (i);
            return;
        }
    }
}

void PresetSubMenu::timerCallback()
{
    // While the menu holds keyboard focus the poll is skipped, since it would take the highlight
    // from the keyboard row.
    if (! hasKeyboardFocus (true))
    {
        const auto mouse = juce::Desktop::getMousePosition();
        if (getScreenBounds().contains (mouse))
        {
            const int row = getRowAt (getLocalPoint (nullptr, mouse).y);
            // A row of -1, in the padding or past the rows, keeps the current hover.
            if (row >= 0 && row != hoveredIndex)
                hoverRow (row);
        }
        else if (hoveredIndex >= 0)
        {
            hoveredIndex = -1;
            repaint();
        }
    }

    // timerCount runs from 0 to 15, so the callback runs 16 times before it stops.
    if (timerCount >= hoverTimerRuns - 1)
        stopTimer();
    ++timerCount;
}

void PresetSubMenu::mouseMove (const juce::MouseEvent& event)
{
    // Real mouse events take over from the poll.
    stopTimer();
    const int row = getRowAt (event.y);
    if (row >= 0 && row != hoveredIndex)
        hoverRow (row);
}

void PresetSubMenu::mouseDown (const juce::MouseEvent& event)
{
    // -1 outside the rows, which mouseUp then ignores.
    pressedIndex = getRowAt (event.y);
}

// The pressed row is chosen when the button comes up: the choice removes this window, and a window
// removed while its button is down never hears the release, so the framework would take the
// user's next click for the end of this one. As in desktop menus, a press dragged off its row, or
// out of the menu, chooses nothing.
void PresetSubMenu::mouseUp (const juce::MouseEvent& event)
{
    const int row = pressedIndex;
    pressedIndex = -1;
    // The scroll bar's strip counts as off the list, so a release there chooses nothing.
    const auto releasedOnList = event.x >= 0 && event.x < getListWidth() && event.y >= 0 && event.y < getHeight();
    if (row >= 0 && releasedOnList && getRowAt (event.y) == row)
        selectItem (row);
}

bool PresetSubMenu::keyPressed (const juce::KeyPress& key)
{
    if (handleArrowKey (key))
        return true;
    if (key == juce::KeyPress::leftKey)
    {
        if (onNavigateBack)
            onNavigateBack();
        return true;
    }
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::rightKey)
    {
        const int row = activeIndex();
        // With no lit row, the key is still consumed.
        if (! isRow (row))
            return true;
        // Right on the already selected entry does nothing, while Return chooses it again.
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

void PresetSubMenu::selectItem (int index)
{
    // -1 and indices past the current items select nothing.
    if (! isRow (index))
        return;
    // A copy: the choice may destroy this window, and its callbacks with it.
    auto callback = onItemSelected;
    if (callback)
        callback (items[static_cast<size_t> (index)].globalIndex);
}

void PresetSubMenu::focusGained (FocusChangeType)
{
    // Focus with nothing lit starts the keyboard on the selected entry, or on row 0 if none is
    // selected; an empty list leaves nothing lit.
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
        // A hovered row becomes the keyboard row, so the arrows move on from where the mouse was.
        keyboardIndex = hoveredIndex;
        hoveredIndex = -1;
    }
    repaint();
}

void PresetSubMenu::paint (juce::Graphics& g)
{
    // 15 layers 0.5 px apart spread the shadow 7.5 px beyond the body.
    paintShadowAndBody (g, 15, 0.5f, cornerSize, juce::Colour (77, 77, 77));
    // The fixed seed 24 gives the same 200 dots at every paint.
    paintGrain (g, 24, 200, 0.025f, 0.8f);

    // The body stops before the scroll bar's strip.
    const auto body = getLocalBounds().toFloat().withWidth (static_cast<float> (getListWidth()));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x331a1a1a), body.getCentreX(), body.getY(),
                                             juce::Colour (0x660f0f0f), body.getCentreX(), body.getBottom(), false));
    g.fillRoundedRectangle (body, cornerSize);

    g.setColour (juce::Colour (0x0dffffff));
    g.drawRoundedRectangle (body.reduced (0.5f), cornerSize, 1.0f);

    paintRows (g);

    g.setColour (juce::Colour (0x0dffffff));
    // Drawn after the rows, so this one-pixel line stays on top of them.
    g.fillRect (0, 1, getWidth(), 1);
}

void PresetSubMenu::paintRow (juce::Graphics& g, int i, int y, int contentWidth)
{
    const auto& item = items[static_cast<size_t> (i)];
    const bool isActive = i == activeIndex();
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
    if (item.isSelected)
    {
        // A row that is both selected and active keeps the active gradient; otherwise it gets a
        // plain dark fill, and the 3 px accent bar covers the 2 px active edge either way.
        if (! isActive)
        {
            g.setColour (juce::Colour (0xff1f1f1f));
            g.fillRect (row);
        }
        g.setColour (juce::Colour (accentBlue));
        g.fillRect (0, y, 3, itemHeight);
    }

    const auto fy = static_cast<float> (y);
    // The icon brightens for active and selected rows.
    g.setColour (iconColour.withAlpha (isActive || item.isSelected ? 0.7f : 0.4f));
    g.drawRoundedRectangle (12.0f, fy + 10.0f, 12.0f, 12.0f, 2.0f, 1.2f);
    g.fillEllipse (16.5f, fy + 14.5f, 3.0f, 3.0f);

    g.setFont (customFont.withHeight (14.0f).withStyle (juce::Font::plain));
    g.setColour (item.isSelected ? juce::Colours::white : juce::Colours::white.withAlpha (isActive ? 0.9f : 0.65f));
    const auto nameArea = row.reduced (35, 0);
    // The name sits 35 px in from each side, clear of the icon and the tick strip; the final true
    // lets drawText end a name that is too long with an ellipsis.
    g.drawText (item.name, nameArea.withWidth (juce::jmin (nameArea.getWidth(), contentWidth - 70)),
                juce::Justification::centredLeft, true);

    if (item.isSelected)
    {
        const auto strip = row.removeFromRight (35);
        // The 16 px disc is centred at x + 17 within the 35 px strip, and starting 8 px below the
        // row's top centres it in the 32 px row.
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

    // The last row has no divider below it.
    if (i < getNumRows() - 1)
    {
        g.setColour (juce::Colour (0x08ffffff));
        g.fillRect (15, y + itemHeight - 1, contentWidth - 30, 1);
    }
}
