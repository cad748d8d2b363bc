/*
 * Implements the preset name field and its dimming overlay. Clicking the field runs showMenu,
 * which dims the parent, creates the category menu once and reuses it, re-binds its selection
 * callback, loads the stored categories and places it 5 px below the field. Closing always goes
 * through hideMenu, reached from the overlay, from the menu's dismissal, from a selection or from
 * the 50 ms poll. The poll watches system mouse state, because presses outside these windows
 * produce no events here.
 */
#include "editor/presets/ModernPresetSelector.h"

namespace
{
constexpr int pollIntervalMs = 50;
constexpr int menuGap = 5;
constexpr float nameInset = 20.0f;
} // namespace

DimmedOverlay2::DimmedOverlay2 (float opacity)
    : backgroundOpacity (opacity)
{
    // Takes clicks itself but not for children, and stays above the parent's other children.
    setInterceptsMouseClicks (true, false);
    setAlwaysOnTop (true);
}

void DimmedOverlay2::mouseDown (const juce::MouseEvent&)
{
    // The handler destroys this overlay; the copy keeps the running callback alive until it returns.
    auto callback = onBackgroundClick;
    if (callback)
        callback();
}

void DimmedOverlay2::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (backgroundOpacity));
}

ModernPresetSelector::ModernPresetSelector()
    : customFont (juce::Font().withHeight (25.0f))
{
    // Downward triangle, 8 wide and 6 tall, scaled into the arrow area when painted.
    dropdownArrow.startNewSubPath (0.0f, 0.0f);
    dropdownArrow.lineTo (8.0f, 0.0f);
    dropdownArrow.lineTo (4.0f, 6.0f);
    dropdownArrow.closeSubPath();
}

ModernPresetSelector::~ModernPresetSelector()
{
    // Timer first, so no poll can run against a half-closed menu.
    stopTimer();
    hideMenu();
}

void ModernPresetSelector::setCurrentPreset (const juce::String& name)
{
    currentPresetName = name;
    repaint();
}

// Only stored; the menu sees it at the next showMenu.
void ModernPresetSelector::setPresetData (const std::vector<ModernPresetMenu::CategoryItem>& cats, int currentIdx)
{
    categories = cats;
    currentIndex = currentIdx;
}

void ModernPresetSelector::setParentForDimming (juce::Component* p)
{
    parentForDimming = p;
}

void ModernPresetSelector::mouseEnter (const juce::MouseEvent&)
{
    isMouseOver = true;
    repaint();
}

void ModernPresetSelector::mouseExit (const juce::MouseEvent&)
{
    isMouseOver = false;
    repaint();
}

void ModernPresetSelector::mouseDown (const juce::MouseEvent&)
{
    showMenu();
}

void ModernPresetSelector::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll (juce::Colour::greyLevel (0.12f));

    g.setColour (juce::Colours::white.withAlpha (isMouseOver ? 0.5f : 0.2f));
    g.drawRect (bounds.reduced (0.5f), 1.0f);

    g.setFont (customFont);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.drawText (currentPresetName, bounds.withTrimmedLeft (nameInset), juce::Justification::centredLeft, true);

    const juce::Rectangle<float> arrowArea (bounds.getWidth() - 40.0f, bounds.getHeight() / 2.5f - 1.5f, 25.0f, 15.0f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillPath (dropdownArrow, dropdownArrow.getTransformToScaleToFit (arrowArea, true));
}

void ModernPresetSelector::showMenu()
{
    if (parentForDimming != nullptr)
    {
        // A new overlay each time; assigning it destroys any earlier one.
        overlay = std::make_unique<DimmedOverlay2> (0.6f);
        overlay->setBounds (parentForDimming->getLocalBounds());
        overlay->onBackgroundClick = [this] { hideMenu(); };
        parentForDimming->addAndMakeVisible (*overlay);
    }

    // The menu window is built once and kept across openings; only its contents and callbacks are
    // renewed.
    if (menu == nullptr)
    {
        menu = std::make_unique<ModernPresetMenu>();
        menu->onDismiss = [this] { hideMenu(); };
    }

    menu->setOnPresetSelected ([this] (int index)
    {
        // The owner's handler may destroy this selector; hideMenu runs only if it still exists.
        const juce::Component::SafePointer<ModernPresetSelector> safeThis (this);
        if (onPresetSelected)
            onPresetSelected (index);
        if (safeThis != nullptr)
            hideMenu();
    });

    menu->setCategories (categories, currentIndex);
    // Must follow setCategories, which clears the cursors this step sets.
    menu->autoExpandCurrentCategory();

    const auto screenBounds = getScreenBounds();
    if (! menu->isOnDesktop())
        menu->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    menu->setVisible (true);
    menu->setTopLeftPosition (screenBounds.getX(), screenBounds.getBottom() + menuGap);
    menu->setAlwaysOnTop (true);
    // Passing true lets the menu window take keyboard focus.
    menu->toFront (true);

    // Runs after the step that opens the current category, so the keyboard starts in the menu.
    juce::MessageManager::callAsync ([safeMenu = juce::Component::SafePointer<ModernPresetMenu> (menu.get())]
    {
        if (safeMenu == nullptr || ! safeMenu->isVisible())
            return;
        safeMenu->grabKeyboardFocus();
        safeMenu->updateMouseCursor();
        // If the mouse is not over a category, this gives the keyboard cursor its starting row.
        if (! safeMenu->hasHoveredCategory())
            safeMenu->focusGained (juce::Component::focusChangedDirectly);
    });

    // Cleared so a press already in progress when the menu opens is not seen as new.
    mouseWasDown = false;
    startTimer (pollIntervalMs);
}

void ModernPresetSelector::hideMenu()
{
    stopTimer();
    // The overlay is destroyed, while the menu is only hidden and taken off the desktop.
    overlay.reset();
    if (menu != nullptr && menu->isVisible())
    {
        menu->hideSubMenu();
        menu->setVisible (false);
        menu->removeFromDesktop();
    }
}

void ModernPresetSelector::timerCallback()
{
    // A menu closed by any other route stops the poll here.
    if (menu == nullptr || ! menu->isVisible())
    {
        stopTimer();
        return;
    }

    const auto mouse = juce::Desktop::getMousePosition();
    const bool inMenu = menu->getScreenBounds().contains (mouse);
    const bool inSubMenu = menu->subMenu != nullptr && menu->subMenu->isVisible()
                           && menu->subMenu->getScreenBounds().contains (mouse);
    const bool inSelector = getScreenBounds().contains (mouse);

    // A press outside our own windows never reaches us as an event, so ask the system as well.
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const bool isDown = source.isDragging() || source.getCurrentModifiers().isAnyMouseButtonDown()
                        || juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();

    // Closes only on a new press: if the button was already down at the last tick, dragging it out
    // of the menu keeps it open.
    if (isDown && ! mouseWasDown && ! inMenu && ! inSubMenu && ! inSelector)
        hideMenu();

    mouseWasDown = isDown;
}
