#include "editor/presets/ModernPresetSelector.h"
#include "tests/editor/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// The preset bar's pieces drawn into images and read back. With QUILLON_SNAPSHOT_DIR set, the
// images are also written there as PNGs for a person to look at.
namespace
{
void writeSnapshot (const juce::Image& image, const char* name)
{
    if (const char* folder = std::getenv ("QUILLON_SNAPSHOT_DIR"))
    {
        const auto file = juce::File (folder).getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
}

// Colour channels within tolerance: the grain adds faint dots everywhere.
::testing::AssertionResult near (juce::Colour actual, juce::uint32 expectedArgb, int tolerance = 12)
{
    const juce::Colour expected (expectedArgb);
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (true) << ", expected about "
                                         << expected.toDisplayString (true);
}

// The bounds of a desktop window stay clear of the shadow, so a snapshot shows the body alone.
juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

std::vector<PresetCategory> sampleCategories()
{
    const char* const layout[][6] = {
        { "Factory", "Default", "Bright Bus", "Glue", nullptr },
        { "Drums", "Kick Punch", "Snare Crack", "Room Smash", "Overheads", nullptr },
        { "Mix Bus", "Gentle Glue", "Loud Master", nullptr },
        { "User", "My Vocal Chain That Has A Very Long Name Indeed", nullptr },
        { "Vocals", "Lead", "Backing", nullptr },
    };
    std::vector<PresetCategory> categories;
    int index = 0;
    for (const auto& row : layout)
    {
        PresetCategory category;
        category.name = row[0];
        for (int i = 1; i < 6 && row[i] != nullptr; ++i)
        {
            category.presets.add (row[i]);
            category.presetIndices.push_back (index++);
        }
        categories.push_back (category);
    }
    return categories;
}
} // namespace

TEST (PresetMenuPaint, SubMenuMarksTheCurrentPresetAndTheActiveRow)
{
    PresetSubMenu subMenu;
    subMenu.setItems ({ { "Kick Punch", 4, false }, { "Snare Crack", 5, true }, { "Room Smash", 6, false },
                        { "Overheads With A Name Too Long To Fit", 7, false } });
    subMenu.navigateDown();
    subMenu.navigateDown();
    subMenu.navigateDown(); // keyboard row 2
    const auto image = snapshot (subMenu);
    writeSnapshot (image, "preset-submenu.png");

    const int selectedTop = 7 + 32;
    EXPECT_TRUE (near (image.getPixelAt (1, selectedTop + 16), 0xff4a9eff)) << "blue bar of the current preset";
    const int discLeft = 225 - 35 + 17 - 8;
    EXPECT_TRUE (near (image.getPixelAt (discLeft + 8, selectedTop + 8 + 13), 0xff4a9eff)) << "check mark disc";
    EXPECT_LT (image.getPixelAt (discLeft + 9, selectedTop + 8 + 8).getBrightness(), 0.45f) << "dark tick on the disc";

    const int activeTop = 7 + 2 * 32;
    EXPECT_TRUE (near (image.getPixelAt (1, activeTop + 16), 0xff3d6fa9, 8)) << "the active row's faint left edge";
    EXPECT_TRUE (near (image.getPixelAt (100, activeTop + 2), 0xff2a2a2a, 10)) << "the active row's fill";
    EXPECT_FALSE (near (image.getPixelAt (1, 7 + 16), 0xff4a9eff, 70)) << "an ordinary row has no bar";
    EXPECT_FALSE (near (image.getPixelAt (200, 7 + 3 * 32 + 16), 0xff4a9eff, 70)) << "no check mark elsewhere";
}

TEST (PresetMenuPaint, CategoryMenuShowsHeaderRowsAndTheExpandedRow)
{
    ModernPresetMenu menu;
    menu.setCategories (sampleCategories(), 5);
    menu.autoExpandCurrentCategory(); // keyboard row 1; its sub-menu opens at the deferred step
    menu.navigateDown();
    menu.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); // expands row 2 (not on screen: placed later)
    const auto image = snapshot (menu);
    writeSnapshot (image, "preset-category-menu.png");

    EXPECT_TRUE (near (image.getPixelAt (200, 5), 0xff151515, 25)) << "header";
    EXPECT_TRUE (near (image.getPixelAt (20, 13), 0xffb3b3b3, 60)) << "grid icon";
    const int expandedTop = 36 + 2 * 38;
    EXPECT_TRUE (near (image.getPixelAt (1, expandedTop + 19), 0xff4a9eff)) << "expanded row's blue edge";
    EXPECT_FALSE (near (image.getPixelAt (1, 36 + 19), 0xff4a9eff, 70)) << "other rows have none";
    EXPECT_TRUE (near (image.getPixelAt (24, expandedTop + 20), 0xff8eede3, 40)) << "folder icon";
}

TEST (PresetMenuPaint, NameFieldShowsTheNameOnItsDarkBox)
{
    ModernPresetSelector selector;
    selector.setSize (420, 56);
    selector.setCurrentPreset ("Snare Crack");
    const auto image = snapshot (selector);
    writeSnapshot (image, "preset-name-field.png");

    EXPECT_TRUE (near (image.getPixelAt (5, 5), 0xff1f1f1f, 3));
    EXPECT_TRUE (near (image.getPixelAt (0, 28), 0xff353535, 6)) << "outline, half a pixel wide at the edge";

    // Some of the name's pixels are bright, and the arrow sits near the right edge.
    int brightName = 0, brightArrow = 0;
    for (int y = 0; y < 56; ++y)
    {
        for (int x = 20; x < 200; ++x)
            brightName += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
        for (int x = 380; x < 405; ++x)
            brightArrow += image.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;
    }
    EXPECT_GT (brightName, 100);
    EXPECT_GT (brightArrow, 10);
}

TEST (PresetMenuPaint, LongListsShowAScrollBarBesideTheRows)
{
    PresetSubMenu subMenu;
    // Its hover timer highlights the row under the real pointer, which an earlier test may have left
    // anywhere on the screen; off every screen, the pointer is never over it.
    subMenu.setTopLeftPosition (-10000, -10000);
    std::vector<PresetSubMenu::MenuItem> items;
    for (int i = 0; i < 14; ++i)
        items.push_back ({ "Preset " + juce::String (i + 1), i, i == 11 });
    subMenu.setItems (items);
    subMenu.ensureSelectedItemVisible();
    ASSERT_TRUE (quillon::test::runDeferredCalls (1)); // the bar reports its range back
    const auto subImage = snapshot (subMenu);
    writeSnapshot (subImage, "preset-submenu-scrolled.png");

    ModernPresetMenu menu;
    std::vector<PresetCategory> categories;
    for (int i = 0; i < 10; ++i)
        categories.push_back ({ "Category " + juce::String (i + 1), { "A", "B" }, { 2 * i, 2 * i + 1 } });
    menu.setCategories (categories, 19);
    menu.autoExpandCurrentCategory();
    ASSERT_TRUE (quillon::test::runDeferredCalls (1));
    const auto menuImage = snapshot (menu);
    writeSnapshot (menuImage, "preset-category-menu-scrolled.png");

    // The thumb is a light bar in the right 12 px; the rows stop 10 px short of the edge.
    const auto brightInColumn = [] (const juce::Image& image, int x, int fromY)
    {
        int bright = 0;
        for (int y = fromY; y < image.getHeight(); ++y)
            bright += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return bright;
    };
    EXPECT_GT (brightInColumn (subImage, 225 - 6, 0), 100);
    EXPECT_GT (brightInColumn (menuImage, 270 - 6, 36), 100);
    EXPECT_EQ (subMenu.getKeyboardIndex(), 11);
    EXPECT_EQ (menu.getKeyboardCategoryIndex(), 9);
    EXPECT_EQ (menu.getScrollOffset(), 10 * 38 - (350 - 36)) << "the current category scrolled into view";
}
