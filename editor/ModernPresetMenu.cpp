/*
 * Drives the category level of the preset menu. setCategories sizes the window and clears the
 * three row indices (hovered, keyboard, expanded) and the pixel scroll offset. Mouse, wheel and
 * key handlers then move those values, and paint, the row hit-test and the scroll bar all read
 * them. Opening a category fills the single owned PresetSubMenu with that category's presets and
 * shows it as a separate temporary desktop window beside the row; placement is put off to the
 * message loop while this menu is not yet showing. A preset chosen in the submenu goes to the
 * owner's callback, then this menu hides the submenu and calls onDismiss.
 */
#include "ModernPresetMenu.h"

#include <utility>

namespace
{
// Fixed window width; setCategories passes it to setSize on every call, so only the height follows
// the category count.
constexpr int menuWidth = 270;
constexpr int scrollBarWidth = 12;
constexpr int scrollBarInset = 5;
// Width taken from the row area while the scroll bar is shown, so rows, grain and text stay clear
// of the bar.
constexpr int scrollBarSpace = 10;
constexpr int subMenuGap = 5;
// Pixels scrolled per unit of wheel delta: a deltaY of 0.5 moves the offset 25 px, and a positive
// delta moves towards the first row.
constexpr float wheelStepPixels = 50.0f;
constexpr float cornerSize = 8.0f;
constexpr juce::uint32 accentBlue = 0xff4a9eff;
const juce::Colour folderColour { 142, 237, 227 };
} // namespace

ModernPresetMenu::ModernPresetMenu()
    : customFont (juce::Font (juce::Font::getDefaultTypefaceForFont (juce::Font())))
{
    // Clicks take keyboard focus so the arrow keys work at once after a click on the menu.
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);

    // One submenu is made here and refilled for every category; it is never parented to this
    // component.
    subMenu = std::make_unique<PresetSubMenu>();

    addAndMakeVisible (scrollBar);
    scrollBar.addListener (this);
    scrollBar.setAutoHide (false);
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x801a1a1a));
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xb2ffffff));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xcc2a2a2a));
    scrollBar.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    subMenu->onNavigateBack = [this]
    {
        // Read before hideSubMenu, which sets expandedCategoryIndex back to -1.
        const int wasExpanded = expandedCategoryIndex;
        hideSubMenu();
        grabKeyboardFocus();
        if (wasExpanded >= 0)
        {
            keyboardCategoryIndex = wasExpanded;
            hoveredCategoryIndex = -1;
            // The mouse may still rest on another row; its next move must not take the highlight away.
            ignoreMouseMove = true;
            repaint();
        }
    };
    // Escape in the submenu closes the whole menu through the same path as Escape here.
    subMenu->onDismiss = [this] { dismiss(); };
}

ModernPresetMenu::~ModernPresetMenu()
{
    // Takes the submenu's window off the desktop before the menu and its submenu go away.
    hideSubMenu();
    scrollBar.removeListener (this);
}

void ModernPresetMenu::setCategories (const std::vector<CategoryItem>& newCategories, int currentPresetIndex)
{
    categories = newCategories;
    currentIndex = currentPresetIndex;
    const int rows = static_cast<int> (categories.size());
    // With 5 categories the height is 5*38 + 36 + 2*7 = 240; with 10 it would be 430, so it is
    // held at maxHeight, 350, and the scroll bar appears.
    setSize (menuWidth, juce::jmin (rows * categoryHeight + headerHeight + 2 * padding, maxHeight));

    hoveredCategoryIndex = keyboardCategoryIndex = expandedCategoryIndex = -1;
    scrollOffset = 0;
    // Clears a press left armed from before, so the next release does not close the new list.
    dismissOnMouseUp = false;
    // setSize calls resized, and so updateScrollBar, only when the size changes; this call covers
    // a list whose height stays the same.
    updateScrollBar();
    repaint();
}

void ModernPresetMenu::autoExpandCurrentCategory()
{
    int found = -1;
    // The outer loop stops at the first category holding the current preset, so a preset listed in
    // several categories expands the first of them.
    for (size_t i = 0; i < categories.size() && found < 0; ++i)
        for (const auto index : categories[i].presetIndices)
            if (index == currentIndex)
                found = static_cast<int> (i);

    if (found < 0)
        return;

    keyboardCategoryIndex = found;
    hoveredCategoryIndex = -1;
    // Scrolls the found row into view now, so the deferred placement below lands beside a visible
    // row.
    ensureItemVisible (found);

    // Deferred to the message loop so the owner can show this menu first; it is skipped if the
    // menu was destroyed or hidden in the meantime.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ModernPresetMenu> (this), found]
    {
        if (safeThis == nullptr || ! safeThis->isVisible())
            return;
        safeThis->showSubMenu (found);
        // Focus moves to the submenu only if it really opened, so the arrow keys then walk its
        // presets.
        if (safeThis->subMenu->isVisible())
            safeThis->subMenu->grabKeyboardFocus();
    });
    repaint();
}

void ModernPresetMenu::setOnPresetSelected (std::function<void (int)> callback)
{
    onPresetSelected = callback;
    // The callback is captured by value, so the submenu keeps the owner's handler even if
    // onPresetSelected is later replaced.
    subMenu->onItemSelected = [this, callback] (int index)
    {
        // The owner closes the menu from inside this call; nothing below may rely on it staying open.
        const juce::Component::SafePointer<ModernPresetMenu> safeThis (this);
        if (callback)
            callback (index);
        if (safeThis == nullptr)
            return;
        hideSubMenu();
        dismiss();
    };
}

void ModernPresetMenu::dismiss()
{
    // Calls a local copy, so the call works even if the owner replaces or clears onDismiss from
    // inside it.
    auto callback = onDismiss;
    if (callback)
        callback();
}

void ModernPresetMenu::hideSubMenu()
{
    // Removing the window from the desktop, not only hiding it, makes positionSubMenu add it
    // afresh the next time.
    if (subMenu != nullptr && subMenu->isVisible())
    {
        subMenu->setVisible (false);
        subMenu->removeFromDesktop();
    }
    // Reset and repainted even when no submenu was open, which clears the blue expanded marker.
    expandedCategoryIndex = -1;
    repaint();
}

int ModernPresetMenu::getCategoryIndexAt (int y) const noexcept
{
    if (y < headerHeight)
        return -1;
    // With no scrolling, y = 100 gives (100 - 36) / 38 = 1, the second row; points below the last
    // row fall outside isRow and give -1.
    const int row = (y - headerHeight + scrollOffset) / categoryHeight;
    return isRow (row) ? row : -1;
}

juce::Rectangle<int> ModernPresetMenu::getCategoryRowBounds (int categoryIndex) const noexcept
{
    // Not clamped: with scrollOffset 10, row 2 starts at 36 + 76 - 10 = 102, and a row scrolled
    // out of view gets bounds outside the window.
    return { 0, headerHeight + categoryIndex * categoryHeight - scrollOffset, getWidth(), categoryHeight };
}

void ModernPresetMenu::mouseMove (const juce::MouseEvent& event)
{
    // Swallows exactly one move after navigating back from the submenu, so the keyboard row stays
    // highlighted.
    if (ignoreMouseMove)
    {
        ignoreMouseMove = false;
        return;
    }
    const int row = getCategoryIndexAt (event.y);
    if (row != hoveredCategoryIndex)
    {
        // A real move hands the highlight to the mouse; leaving the rows for the header sets hover
        // to -1.
        hoveredCategoryIndex = row;
        keyboardCategoryIndex = -1;
        repaint();
    }
}

void ModernPresetMenu::mouseEnter (const juce::MouseEvent& event)
{
    // Unlike mouseMove, entering over the header leaves the current highlight alone.
    const int row = getCategoryIndexAt (event.y);
    if (row >= 0)
    {
        hoveredCategoryIndex = row;
        keyboardCategoryIndex = -1;
        repaint();
    }
}

void ModernPresetMenu::mouseExit (const juce::MouseEvent&)
{
    hoveredCategoryIndex = -1;
    // Repaints only when no keyboard row is set, because activeIndex shows the keyboard row in
    // preference to hover.
    if (keyboardCategoryIndex < 0)
        repaint();
}

void ModernPresetMenu::mouseDown (const juce::MouseEvent& event)
{
    const int row = getCategoryIndexAt (event.y);
    // A press on the header or below the rows arms a close on release; a press on a category with
    // no presets does nothing.
    dismissOnMouseUp = row < 0;
    if (row >= 0 && ! categories[static_cast<size_t> (row)].presets.isEmpty())
        showSubMenu (row);
}

// Closing waits for the release: a window removed while its button is down never hears it, and the
// framework would take the user's next click for the end of this one.
void ModernPresetMenu::mouseUp (const juce::MouseEvent&)
{
    // Reads and clears the flag in one step, so a single release closes the menu at most once.
    if (! std::exchange (dismissOnMouseUp, false))
        return;
    hideSubMenu();
    dismiss();
}

void ModernPresetMenu::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int view = getHeight() - headerHeight;
    const int content = static_cast<int> (categories.size()) * categoryHeight;
    if (content <= view)
        return;

    // With 12 rows the content is 456 px in a 314 px view, so the offset runs 0 to 142; at 130 a
    // deltaY of -0.5 asks for 155 and is held at 142.
    const auto newOffset = juce::jlimit (0.0f, static_cast<float> (content - view),
                                         static_cast<float> (scrollOffset) - wheelStepPixels * wheel.deltaY);
    if (! juce::approximatelyEqual (newOffset, static_cast<float> (scrollOffset)))
    {
        scrollOffset = juce::roundToInt (newOffset);
        // Keeps the scroll bar thumb in step with the offset changed here.
        scrollBar.setCurrentRangeStart (scrollOffset);
        repaint();
    }
}

bool ModernPresetMenu::keyPressed (const juce::KeyPress& key)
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
    if (key == juce::KeyPress::rightKey)
    {
        const int row = activeIndex();
        // Right opens the active category only if it has presets and is not already open; it is
        // still consumed otherwise.
        if (isRow (row) && ! categories[static_cast<size_t> (row)].presets.isEmpty() && row != expandedCategoryIndex)
        {
            showSubMenu (row);
            if (subMenu->isVisible())
                subMenu->grabKeyboardFocus();
        }
        return true;
    }
    // Left is consumed with nothing to go back to at this level.
    if (key == juce::KeyPress::leftKey)
        return true;
    if (key == juce::KeyPress::escapeKey)
    {
        hideSubMenu();
        dismiss();
        return true;
    }
    // Other keys go on to the parent components.
    return false;
}

void ModernPresetMenu::navigateUp()
{
    // With no keyboard row, navigation starts from the hovered row, or from row 0.
    if (keyboardCategoryIndex < 0)
        keyboardCategoryIndex = hoveredCategoryIndex >= 0 ? hoveredCategoryIndex : 0;
    if (keyboardCategoryIndex > 0)
    {
        --keyboardCategoryIndex;
        hoveredCategoryIndex = -1;
        ensureItemVisible (keyboardCategoryIndex);
        repaint();
    }
}

void ModernPresetMenu::navigateDown()
{
    // Without a hovered row this leaves -1, so the first Down press lands on row 0.
    if (keyboardCategoryIndex < 0)
        keyboardCategoryIndex = hoveredCategoryIndex;
    if (keyboardCategoryIndex < static_cast<int> (categories.size()) - 1)
    {
        ++keyboardCategoryIndex;
        hoveredCategoryIndex = -1;
        ensureItemVisible (keyboardCategoryIndex);
        repaint();
    }
}

void ModernPresetMenu::ensureItemVisible (int index)
{
    if (! isRow (index))
        return;

    // Example with a 314 px view and no scrolling: row 9 has top 342 and bottom 380, past the
    // view, so the offset becomes 66 and the row ends flush with the bottom.
    const int top = index * categoryHeight - scrollOffset;
    const int bottom = top + categoryHeight;
    const int view = getHeight() - headerHeight;
    if (top < 0)
        scrollOffset = index * categoryHeight;
    else if (bottom > view)
        scrollOffset += bottom - view;

    scrollBar.setCurrentRangeStart (scrollOffset);
    repaint();
}

void ModernPresetMenu::focusGained (FocusChangeType)
{
    if (keyboardCategoryIndex < 0 && ! categories.empty())
    {
        // Taking focus with no keyboard row highlights the first category so the keys have a
        // starting point.
        keyboardCategoryIndex = 0;
        hoveredCategoryIndex = -1;
    }
    repaint();
}

void ModernPresetMenu::focusLost (FocusChangeType)
{
    repaint();
}

void ModernPresetMenu::resized()
{
    updateScrollBar();
}

void ModernPresetMenu::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &scrollBar)
    {
        scrollOffset = juce::roundToInt (newRangeStart);
        repaint();
    }
}

void ModernPresetMenu::updateScrollBar()
{
    const int content = static_cast<int> (categories.size()) * categoryHeight;
    const int view = getHeight() - headerHeight;
    if (content > view)
    {
        scrollBar.setVisible (true);
        // The bar sits on the right below the header, inset 5 px top and bottom.
        scrollBar.setBounds (getLocalBounds().withTrimmedTop (headerHeight).removeFromRight (scrollBarWidth)
                                 .reduced (0, scrollBarInset));
        // The range covers all rows and the visible span is the view below the header, so the
        // thumb size shows the visible share.
        scrollBar.setRangeLimits (0.0, static_cast<double> (content));
        scrollBar.setCurrentRange (static_cast<double> (scrollOffset), static_cast<double> (view));
    }
    else
    {
        scrollBar.setVisible (false);
        // When every row fits, the offset goes back to 0 so rows cannot stay shifted after the
        // list shrinks.
        scrollOffset = 0;
    }
}

void ModernPresetMenu::showSubMenu (int categoryIndex)
{
    if (! isRow (categoryIndex))
        return;
    // Another open category is closed first; opening the same one again only refills it.
    if (expandedCategoryIndex >= 0 && expandedCategoryIndex != categoryIndex)
        hideSubMenu();
    expandedCategoryIndex = categoryIndex;

    const auto& category = categories[static_cast<size_t> (categoryIndex)];
    std::vector<PresetSubMenu::MenuItem> items;
    // Names and global indices are paired by position; extra entries in the longer list are left
    // out.
    const int count = juce::jmin (category.presets.size(), static_cast<int> (category.presetIndices.size()));
    for (int i = 0; i < count; ++i)
    {
        const int globalIndex = category.presetIndices[static_cast<size_t> (i)];
        // The preset whose global index equals currentIndex is the one the submenu marks as
        // selected.
        items.push_back ({ category.presets[i], globalIndex, globalIndex == currentIndex });
    }
    subMenu->setItems (items);

    if (isShowing())
    {
        positionSubMenu (categoryIndex);
    }
    else
    {
        // The screen position is known only once this menu is showing, so placement waits for the
        // message loop and is dropped if another category has been opened by then.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ModernPresetMenu> (this), categoryIndex]
        {
            if (safeThis != nullptr && safeThis->isVisible() && safeThis->expandedCategoryIndex == categoryIndex)
                safeThis->positionSubMenu (categoryIndex);
        });
    }
}

void ModernPresetMenu::positionSubMenu (int categoryIndex)
{
    if (subMenu == nullptr || ! isRow (categoryIndex))
        return;

    // In screen coordinates, because the submenu is its own desktop window and not a child of this
    // one.
    const auto row = localAreaToGlobal (getCategoryRowBounds (categoryIndex));
    if (! subMenu->isOnDesktop())
        subMenu->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    subMenu->setVisible (true);
    // Placed 5 px right of the row and padding (7 px) above its top.
    subMenu->setTopLeftPosition (row.getRight() + subMenuGap, row.getY() - padding);
    subMenu->toFront (false);
    subMenu->setAlwaysOnTop (true);
    repaint();
}

void ModernPresetMenu::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const auto bounds = getLocalBounds().toFloat();

    constexpr int shadowSteps = 20;
    // Twenty-one rings from 20 px out inward, alpha 0.35 times fade squared: 0 at the outer ring,
    // 0.35 at the window edge.
    for (int i = shadowSteps; i >= 0; --i)
    {
        const float fade = 1.0f - static_cast<float> (i) / static_cast<float> (shadowSteps);
        g.setColour (juce::Colours::black.withAlpha (0.35f * fade * fade));
        g.fillRoundedRectangle (bounds.expanded (static_cast<float> (i)), cornerSize);
    }

    g.setColour (juce::Colour (31, 31, 31));
    g.fillRoundedRectangle (bounds, cornerSize);

    // Clamped at zero so a very narrow window never gets a negative content width.
    const int contentWidth = scrollBar.isVisible() ? juce::jmax (0, width - scrollBarSpace) : width;

    // A fixed seed draws the same grain at every paint.
    juce::Random grain (42);
    for (int i = 0; i < 300; ++i)
    {
        const float x = grain.nextFloat() * static_cast<float> (contentWidth);
        const float y = grain.nextFloat() * static_cast<float> (height);
        const float alpha = grain.nextFloat() * 0.09f;
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillEllipse (x, y, 1.0f, 1.0f);
    }

    g.setColour (juce::Colour (0xff151515));
    g.fillRect (0, 0, width, headerHeight);
    g.setColour (juce::Colour (0x1affffff));
    g.fillRect (0, headerHeight - 1, width, 1);

    g.setColour (juce::Colour (0xb2ffffff));
    // A three-by-three grid of small dots beside the header title.
    for (const float y : { 12.0f, 16.5f, 21.0f })
        for (const float x : { 15.0f, 19.5f, 24.0f })
            g.fillRoundedRectangle (x, y, 3.0f, 3.0f, 1.0f);

    g.setFont (customFont.withHeight (16.0f).withStyle (juce::Font::bold));
    g.setColour (juce::Colours::white);
    g.drawText ("CATEGORIES", juce::Rectangle<int> (35, 0, width - 35, headerHeight - 1), juce::Justification::left, true);

    const juce::Rectangle<int> contentArea (0, headerHeight, contentWidth, height - headerHeight);
    juce::Graphics::ScopedSaveState saved (g);
    // Rows are clipped to the area under the header, so a row partly scrolled up never covers it.
    g.reduceClipRegion (contentArea);

    const int active = activeIndex();
    const auto nameFont = customFont.withHeight (15.0f).withStyle (juce::Font::plain).withExtraKerningFactor (0.05f);
    const auto countFont = customFont.withHeight (13.0f);
    const int rows = static_cast<int> (categories.size());
    for (int i = 0; i < rows; ++i)
    {
        const int y = headerHeight - scrollOffset + i * categoryHeight;
        // Rows entirely above or below the window are skipped.
        if (y + categoryHeight < 0 || y > height)
            continue;

        const auto& category = categories[static_cast<size_t> (i)];
        // The expanded category stays highlighted while focus and hover are in the submenu.
        const bool highlighted = i == active || i == expandedCategoryIndex;
        juce::Rectangle<int> row (0, y, contentWidth, categoryHeight);
        const auto fy = static_cast<float> (y);

        if (highlighted)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2d2d2d), 0.0f, fy, juce::Colour (0xff252525),
                                                     static_cast<float> (contentWidth), fy, false));
            g.fillRect (row);
            // The blue left bar marks only the category whose submenu is open.
            if (i == expandedCategoryIndex)
            {
                g.setColour (juce::Colour (accentBlue));
                g.fillRect (row.removeFromLeft (3));
            }
        }

        juce::Path folder;
        folder.addRoundedRectangle (18.0f, fy + 15.0f, 14.0f, 10.0f, 2.0f);
        folder.addRoundedRectangle (18.0f, fy + 13.0f, 5.6f, 4.0f, 2.0f);
        g.setColour (folderColour.withAlpha (highlighted ? 0.9f : 0.5f));
        g.fillPath (folder);

        g.setFont (nameFont);
        g.setColour (highlighted ? juce::Colours::white : juce::Colours::white.withAlpha (0.75f));
        const auto nameArea = row.reduced (42, 0);
        g.drawText (category.name, nameArea.withWidth (juce::jmin (nameArea.getWidth(), contentWidth - 50)),
                    juce::Justification::centredLeft, true);

        // Count and chevron are drawn only for categories that can open a submenu.
        if (! category.presets.isEmpty())
        {
            g.setFont (countFont);
            g.setColour (juce::Colour (0x66ffffff));
            g.drawText (juce::String (category.presets.size()), row.removeFromRight (40).translated (-20, 0),
                        juce::Justification::centred, true);

            const auto cw = static_cast<float> (contentWidth);
            const float c = fy + 19.0f;
            juce::Path chevron;
            chevron.startNewSubPath (cw - 23.0f, c - 3.0f);
            chevron.lineTo (cw - 20.0f, c);
            chevron.lineTo (cw - 23.0f, c + 3.0f);
            g.setColour (juce::Colours::white.withAlpha (highlighted ? 0.7f : 0.3f));
            g.strokePath (chevron, juce::PathStrokeType (1.5f));
        }

        // Divider under every row except the last.
        if (i < rows - 1)
        {
            g.setColour (juce::Colour (0x0dffffff));
            g.fillRect (row.removeFromBottom (1).reduced (15, 0));
        }
    }
}
