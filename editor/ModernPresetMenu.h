/*
 * Declares the category level of the preset menu. Its state is three row indices, each -1 when
 * unset, and a pixel scroll offset shared by painting, hit-testing and the scroll bar. The public
 * navigation and query methods let the selector and tests drive and inspect the menu without real
 * input. onDismiss and the submenu's callbacks carry choices and closing back to the owner.
 */
#pragma once

#include "PresetScan.h"
#include "PresetSubMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The first level of the preset menu: a borderless desktop window with one row per preset
// category. Choosing a category opens its PresetSubMenu beside the row; a preset chosen there is
// relayed to the owner by its global index.
class ModernPresetMenu : public juce::Component,
                         private juce::ScrollBar::Listener
{
public:
    using CategoryItem = PresetCategory;

    ModernPresetMenu();
    ~ModernPresetMenu() override;

    void setCategories (const std::vector<CategoryItem>& newCategories, int currentPresetIndex);
    void autoExpandCurrentCategory();
    void setOnPresetSelected (std::function<void (int)> callback);
    void hideSubMenu();
    int getCategoryIndexAt (int y) const noexcept;
    bool hasHoveredCategory() const noexcept { return hoveredCategoryIndex >= 0; }
    void navigateUp();
    void navigateDown();
    void ensureItemVisible (int index);

    // What the tests and the selector need to see.
    int getKeyboardCategoryIndex() const noexcept { return keyboardCategoryIndex; }
    int getHoveredCategoryIndex() const noexcept { return hoveredCategoryIndex; }
    int getExpandedCategoryIndex() const noexcept { return expandedCategoryIndex; }
    int getScrollOffset() const noexcept { return scrollOffset; }
    bool isScrollBarShown() const noexcept { return scrollBar.isVisible(); }
    juce::Rectangle<int> getCategoryRowBounds (int categoryIndex) const noexcept;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    std::function<void()> onDismiss;
    // Public so the owner and tests can reach the submenu window; this menu creates it and puts it
    // on the desktop itself.
    std::unique_ptr<PresetSubMenu> subMenu;

private:
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    void showSubMenu (int categoryIndex);
    void positionSubMenu (int categoryIndex);
    void updateScrollBar();
    void dismiss();
    bool isRow (int index) const noexcept { return index >= 0 && index < static_cast<int> (categories.size()); }
    // The keyboard row wins over the hovered row; both may be -1, and then no row is active.
    int activeIndex() const noexcept { return keyboardCategoryIndex >= 0 ? keyboardCategoryIndex : hoveredCategoryIndex; }

    std::vector<CategoryItem> categories;
    int currentIndex = -1;
    // Row under the mouse; a keyboard move sets it to -1.
    int hoveredCategoryIndex = -1;
    // Row chosen with the arrow keys; a mouse move over the rows sets it to -1.
    int keyboardCategoryIndex = -1;
    // Category whose submenu is open, or -1; hideSubMenu always resets it.
    int expandedCategoryIndex = -1;
    juce::Font customFont;
    std::function<void (int)> onPresetSelected;
    // Header, row height and padding feed both layout and hit-testing, so changing one moves every
    // row edge.
    const int headerHeight = 36;
    const int categoryHeight = 38;
    const int padding = 7;
    const int maxHeight = 350;
    // Set only when returning from the submenu, and cleared by the next mouse move.
    bool ignoreMouseMove = false;
    juce::ScrollBar scrollBar { true };
    // Pixels the rows are scrolled up, from 0 to content height minus view height.
    int scrollOffset = 0;
    // Armed by a press outside the rows and read once by mouseUp.
    bool dismissOnMouseUp = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernPresetMenu)
};
