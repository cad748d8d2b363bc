/*
 * Builds and drives the category level of the preset menu. setCategories sizes the window and
 * clears every cursor, and autoExpandCurrentCategory then opens the category that holds the
 * current preset. showSubMenu fills the shared PresetSubMenu from a category's parallel name and
 * index lists, and positionSubMenu places it as its own desktop window beside the row. A choice
 * made in the submenu reaches the owner's callback first; the menu then closes both windows
 * through hideSubMenu and dismiss. Mouse, keyboard and focus handlers share hoveredIndex,
 * keyboardIndex and expandedCategoryIndex, which paintRow reads to pick each row's highlight.
 */
#include "editor/presets/ModernPresetMenu.h"

#include <utility>

namespace
{
constexpr int menuWidth = 270;
constexpr int subMenuGap = 5;
constexpr float cornerSize = 8.0f;
const juce::Colour folderColour { 142, 237, 227 };
} // namespace

ModernPresetMenu::ModernPresetMenu()
    : PresetListWindow (categoryHeight, headerHeight, 0),
      customFont (juce::Font (juce::Font::getDefaultTypefaceForFont (juce::Font())))
{
    setMouseClickGrabsKeyboardFocus (true);

    subMenu = std::make_unique<PresetSubMenu>();

    // Leaving the submenu puts the keyboard cursor back on the category that was open, so Left
    // then Right reopens the same one.
    subMenu->onNavigateBack = [this]
    {
        // Captured first because hideSubMenu resets expandedCategoryIndex to -1.
        const int wasExpanded = expandedCategoryIndex;
        hideSubMenu();
        grabKeyboardFocus();
        if (wasExpanded >= 0)
        {
            keyboardIndex = wasExpanded;
            hoveredIndex = -1;
            // The mouse may still rest on another row; its next move must not take the highlight away.
            ignoreMouseMove = true;
            repaint();
        }
    };
    subMenu->onDismiss = [this] { dismiss(); };
}

ModernPresetMenu::~ModernPresetMenu()
{
    hideSubMenu();
}

void ModernPresetMenu::setCategories (const std::vector<CategoryItem>& newCategories, int currentPresetIndex)
{
    categories = newCategories;
    currentIndex = currentPresetIndex;
    const int rows = static_cast<int> (categories.size());
    // Height is all rows plus header and top and bottom padding, capped at maxHeight; 5 rows give
    // 5*38+36+14 = 240, while 9 rows would need 392 and get 350.
    setSize (menuWidth, juce::jmin (rows * categoryHeight + headerHeight + 2 * padding, maxHeight));

    // A fresh list invalidates every old cursor; the scroll bar is refreshed only after the offset
    // is reset.
    hoveredIndex = keyboardIndex = expandedCategoryIndex = -1;
    scrollOffset = 0;
    dismissOnMouseUp = false;
    updateScrollBar();
    repaint();
}

void ModernPresetMenu::autoExpandCurrentCategory()
{
    int found = -1;
    // Outer loop stops at the first category whose index list holds the current preset, so a
    // preset listed twice opens the earlier category.
    for (size_t i = 0; i < categories.size() && found < 0; ++i)
        for (const auto index : categories[i].presetIndices)
            if (index == currentIndex)
                found = static_cast<int> (i);

    if (found < 0)
        return;

    keyboardIndex = found;
    hoveredIndex = -1;
    ensureItemVisible (found);

    // Deferred because the selector puts this window on the desktop only after this call returns;
    // the check skips the step if the menu was closed or destroyed in the meantime.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ModernPresetMenu> (this), found]
    {
        if (safeThis == nullptr || ! safeThis->isVisible())
            return;
        safeThis->showSubMenu (found);
        if (safeThis->subMenu->isVisible())
            safeThis->subMenu->grabKeyboardFocus();
    });
    repaint();
}

void ModernPresetMenu::setOnPresetSelected (std::function<void (int)> callback)
{
    onPresetSelected = callback;
    // The callback is captured by value, so the submenu keeps its own copy even if the stored one
    // is replaced.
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
    // The handler runs on a local copy, so it may reassign onDismiss during the call.
    auto callback = onDismiss;
    if (callback)
        callback();
}

void ModernPresetMenu::hideSubMenu()
{
    // Only a visible submenu is taken off the desktop, but the expanded marker is cleared and the
    // rows repainted every time.
    if (subMenu != nullptr && subMenu->isVisible())
    {
        subMenu->setVisible (false);
        subMenu->removeFromDesktop();
    }
    expandedCategoryIndex = -1;
    repaint();
}

int ModernPresetMenu::getCategoryIndexAt (int y) const noexcept
{
    // Clicks and moves on the header band map to -1, which callers treat as no category.
    return y < headerHeight ? -1 : rowAtListY (y);
}

juce::Rectangle<int> ModernPresetMenu::getCategoryRowBounds (int categoryIndex) const noexcept
{
    return { 0, getRowTop (categoryIndex), getWidth(), categoryHeight };
}

void ModernPresetMenu::mouseMove (const juce::MouseEvent& event)
{
    // Swallows exactly one move after keyboard navigation has taken the highlight.
    if (ignoreMouseMove)
    {
        ignoreMouseMove = false;
        return;
    }
    const int row = getCategoryIndexAt (event.y);
    if (row != hoveredIndex)
        hoverRow (row);
}

void ModernPresetMenu::mouseEnter (const juce::MouseEvent& event)
{
    const int row = getCategoryIndexAt (event.y);
    // Entering over the header leaves the current highlight as it is.
    if (row >= 0)
        hoverRow (row);
}

void ModernPresetMenu::mouseDown (const juce::MouseEvent& event)
{
    const int row = getCategoryIndexAt (event.y);
    // A press off the rows arms closing on release; a press on an empty category neither opens nor
    // closes anything.
    dismissOnMouseUp = row < 0;
    if (row >= 0 && ! categories[static_cast<size_t> (row)].presets.isEmpty())
        showSubMenu (row);
}

// Closing waits for the release: a window removed while its button is down never hears it, and the
// framework would take the user's next click for the end of this one.
void ModernPresetMenu::mouseUp (const juce::MouseEvent&)
{
    // Reads and clears the flag in one step, so a release without a matching off-row press does
    // nothing.
    if (! std::exchange (dismissOnMouseUp, false))
        return;
    hideSubMenu();
    dismiss();
}

bool ModernPresetMenu::keyPressed (const juce::KeyPress& key)
{
    // The base's arrow handling goes first; only keys it leaves unhandled reach the checks below.
    if (handleArrowKey (key))
        return true;
    if (key == juce::KeyPress::rightKey)
    {
        const int row = activeIndex();
        // Right does nothing on an empty category or on the one already open, but is still
        // consumed.
        if (isRow (row) && ! categories[static_cast<size_t> (row)].presets.isEmpty() && row != expandedCategoryIndex)
        {
            showSubMenu (row);
            if (subMenu->isVisible())
                subMenu->grabKeyboardFocus();
        }
        return true;
    }
    // Swallowed: there is no level above this one to go back to.
    if (key == juce::KeyPress::leftKey)
        return true;
    if (key == juce::KeyPress::escapeKey)
    {
        hideSubMenu();
        dismiss();
        return true;
    }
    return false;
}

void ModernPresetMenu::focusGained (FocusChangeType)
{
    // Focus without a keyboard cursor starts it on the first category; with no categories nothing
    // is highlighted.
    if (keyboardIndex < 0 && ! categories.empty())
    {
        keyboardIndex = 0;
        hoveredIndex = -1;
    }
    repaint();
}

void ModernPresetMenu::showSubMenu (int categoryIndex)
{
    if (! isRow (categoryIndex))
        return;
    // Switching categories closes the old submenu first so its window is removed before the
    // contents change.
    if (expandedCategoryIndex >= 0 && expandedCategoryIndex != categoryIndex)
        hideSubMenu();
    expandedCategoryIndex = categoryIndex;

    const auto& category = categories[static_cast<size_t> (categoryIndex)];
    std::vector<PresetSubMenu::MenuItem> items;
    // The shorter of the name and index lists decides the row count, so a mismatch drops trailing
    // entries rather than reading past either list.
    const int count = juce::jmin (category.presets.size(), static_cast<int> (category.presetIndices.size()));
    for (int i = 0; i < count; ++i)
    {
        const int globalIndex = category.presetIndices[static_cast<size_t> (i)];
        items.push_back ({ category.presets[i], globalIndex, globalIndex == currentIndex });
    }
    subMenu->setItems (items);

    // Screen coordinates are only meaningful once this window is on screen; otherwise placement
    // waits one message-loop turn.
    if (isShowing())
    {
        positionSubMenu (categoryIndex);
    }
    else
    {
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<ModernPresetMenu> (this), categoryIndex]
        {
            // Skips the deferred placement if another category was opened or the menu was hidden
            // before it ran.
            if (safeThis != nullptr && safeThis->isVisible() && safeThis->expandedCategoryIndex == categoryIndex)
                safeThis->positionSubMenu (categoryIndex);
        });
    }
}

void ModernPresetMenu::positionSubMenu (int categoryIndex)
{
    if (subMenu == nullptr || ! isRow (categoryIndex))
        return;

    const auto row = localAreaToGlobal (getCategoryRowBounds (categoryIndex));
    // Added once; later calls only move and show the existing window.
    if (! subMenu->isOnDesktop())
        subMenu->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    subMenu->setVisible (true);
    // Right of the row by subMenuGap, raised by padding; a row whose screen bounds start at (100,
    // 140) with right edge 370 puts the submenu at (375, 133).
    subMenu->setTopLeftPosition (row.getRight() + subMenuGap, row.getY() - padding);
    subMenu->toFront (false);
    subMenu->setAlwaysOnTop (true);
    repaint();
}

void ModernPresetMenu::paint (juce::Graphics& g)
{
    const int width = getWidth();

    paintShadowAndBody (g, 20, 1.0f, cornerSize, juce::Colour (31, 31, 31));
    paintGrain (g, 42, 300, 0.09f, 1.0f);

    g.setColour (juce::Colour (0xff151515));
    g.fillRect (0, 0, width, headerHeight);
    g.setColour (juce::Colour (0x1affffff));
    // One-pixel divider on the header's last line, y = 35.
    g.fillRect (0, headerHeight - 1, width, 1);

    g.setColour (juce::Colour (0xb2ffffff));
    // Three by three grid of small rounded squares, 4.5 px apart, drawn left of the title.
    for (const float y : { 12.0f, 16.5f, 21.0f })
        for (const float x : { 15.0f, 19.5f, 24.0f })
            g.fillRoundedRectangle (x, y, 3.0f, 3.0f, 1.0f);

    g.setFont (customFont.withHeight (16.0f).withStyle (juce::Font::bold));
    g.setColour (juce::Colours::white);
    g.drawText ("CATEGORIES", juce::Rectangle<int> (35, 0, width - 35, headerHeight - 1), juce::Justification::left, true);

    paintRows (g);
}

void ModernPresetMenu::paintRow (juce::Graphics& g, int i, int y, int contentWidth)
{
    const auto& category = categories[static_cast<size_t> (i)];
    // Both the cursor row and the open category are highlighted, but only the open one gets the
    // accent stripe.
    const bool highlighted = i == activeIndex() || i == expandedCategoryIndex;
    juce::Rectangle<int> row (0, y, contentWidth, categoryHeight);
    const auto fy = static_cast<float> (y);

    if (highlighted)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2d2d2d), 0.0f, fy, juce::Colour (0xff252525),
                                                 static_cast<float> (contentWidth), fy, false));
        g.fillRect (row);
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

    g.setFont (customFont.withHeight (15.0f).withStyle (juce::Font::plain).withExtraKerningFactor (0.05f));
    g.setColour (highlighted ? juce::Colours::white : juce::Colours::white.withAlpha (0.75f));
    const auto nameArea = row.reduced (42, 0);
    g.drawText (category.name, nameArea.withWidth (juce::jmin (nameArea.getWidth(), contentWidth - 50)),
                juce::Justification::centredLeft, true);

    // Count and chevron appear only for categories that can open a submenu.
    if (! category.presets.isEmpty())
    {
        g.setFont (customFont.withHeight (13.0f));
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
    if (i < getNumRows() - 1)
    {
        g.setColour (juce::Colour (0x0dffffff));
        g.fillRect (row.removeFromBottom (1).reduced (15, 0));
    }
}
