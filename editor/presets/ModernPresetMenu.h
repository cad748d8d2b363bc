#pragma once

#include "editor/presets/PresetListWindow.h"
#include "editor/presets/PresetScan.h"
#include "editor/presets/PresetSubMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The first level of the preset menu: a borderless desktop window with one row per preset
// category. Choosing a category opens its PresetSubMenu beside the row; a preset chosen there is
// relayed to the owner by its global index.
class ModernPresetMenu : public PresetListWindow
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
    bool hasHoveredCategory() const noexcept { return hoveredIndex >= 0; }

    // What the tests and the selector need to see.
    int getKeyboardCategoryIndex() const noexcept { return keyboardIndex; }
    int getHoveredCategoryIndex() const noexcept { return hoveredIndex; }
    int getExpandedCategoryIndex() const noexcept { return expandedCategoryIndex; }
    juce::Rectangle<int> getCategoryRowBounds (int categoryIndex) const noexcept;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;

    std::function<void()> onDismiss;
    std::unique_ptr<PresetSubMenu> subMenu;

private:
    int getNumRows() const noexcept override { return static_cast<int> (categories.size()); }
    void paintRow (juce::Graphics& g, int i, int y, int contentWidth) override;

    void showSubMenu (int categoryIndex);
    void positionSubMenu (int categoryIndex);
    void dismiss();

    std::vector<CategoryItem> categories;
    int currentIndex = -1;
    int expandedCategoryIndex = -1;
    juce::Font customFont;
    std::function<void (int)> onPresetSelected;
    // Static: the list base is built with them before this class's members exist.
    static constexpr int headerHeight = 36;
    static constexpr int categoryHeight = 38;
    const int padding = 7;
    const int maxHeight = 350;
    bool ignoreMouseMove = false;
    bool dismissOnMouseUp = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernPresetMenu)
};
