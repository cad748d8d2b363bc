#pragma once

#include "editor/presets/ModernPresetMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// Dims the component it covers while the preset menu is open; a click on it closes the menu.
class DimmedOverlay2 : public juce::Component
{
public:
    explicit DimmedOverlay2 (float opacity = 0.6f);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onBackgroundClick;

private:
    float backgroundOpacity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DimmedOverlay2)
};

// The preset name field: shows the current preset's name and, on a click, opens the category menu
// below itself over a dimmed editor. Closes everything on a click on the dimmed editor, on a
// dismissal by the menu, or on a mouse press outside the menu windows (polled).
class ModernPresetSelector : public juce::Component,
                             private juce::Timer
{
public:
    ModernPresetSelector();
    ~ModernPresetSelector() override;

    void setCurrentPreset (const juce::String& name);
    void setPresetData (const std::vector<ModernPresetMenu::CategoryItem>& cats, int currentIdx);
    void setParentForDimming (juce::Component* p);

    // What the preset bar and the tests need to see.
    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }
    bool isMenuOpen() const noexcept { return menu != nullptr && menu->isVisible(); }
    ModernPresetMenu* getMenu() const noexcept { return menu.get(); }
    DimmedOverlay2* getOverlay() const noexcept { return overlay.get(); }
    void openMenu() { showMenu(); }
    void closeMenu() { hideMenu(); }

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    std::function<void (int)> onPresetSelected;

private:
    void showMenu();
    void hideMenu();
    void timerCallback() override;

    juce::String currentPresetName { "Init" };
    juce::Path dropdownArrow;
    bool isMouseOver = false;
    juce::Font customFont;
    std::unique_ptr<ModernPresetMenu> menu;
    std::unique_ptr<DimmedOverlay2> overlay;
    std::vector<ModernPresetMenu::CategoryItem> categories;
    int currentIndex = -1;
    // The editor outlives this field in practice; a safe pointer keeps a stray order harmless.
    juce::Component::SafePointer<juce::Component> parentForDimming;
    bool mouseWasDown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernPresetSelector)
};
