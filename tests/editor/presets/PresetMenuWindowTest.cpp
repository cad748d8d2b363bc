#include "editor/presets/ModernPresetSelectorWrapper.h"
#include "tests/editor/PresetTestSupport.h"
#include "tests/editor/TimerTestSupport.h"
#include "tests/editor/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// The preset menus are desktop windows of their own; these tests run them on the test display and
// drive them through their own calls and through real input.
namespace
{
using quillon::test::MouseEventRecorder;
using quillon::test::runDeferredCalls;
using quillon::test::waitForWindowAtRest;

// The pointer, the buttons and the keyboard focus belong to the whole display, and test programs
// may run side by side on one display: a test that uses them holds this lock throughout.
class DisplayInputLock
{
public:
    DisplayInputLock()
    {
        const juce::String display (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
        const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("quillon-display-input" + display.retainCharacters ("0123456789") + ".lock");
        descriptor = open (path.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0666);
        if (descriptor >= 0)
            flock (descriptor, LOCK_EX);
    }

    ~DisplayInputLock()
    {
        if (descriptor >= 0)
            close (descriptor); // releases the lock
    }

    DisplayInputLock (const DisplayInputLock&) = delete;
    DisplayInputLock& operator= (const DisplayInputLock&) = delete;

private:
    int descriptor = -1;
};

// Real input reaches the windows after a while; waits until it has shown, up to a generous limit.
template <typename Condition>
bool waitFor (Condition condition)
{
    return quillon::test::runMessageLoopUntil (condition);
}

void xdotool (const juce::String& arguments)
{
    ASSERT_EQ (std::system (("xdotool " + arguments).toRawUTF8()), 0) << arguments;
}

juce::String at (juce::Point<int> point)
{
    return juce::String (point.x) + " " + juce::String (point.y);
}

// Moves the real pointer and waits until it is there and the window manager has acted on it: twm
// moves the keyboard focus to a window the pointer enters, and a late move would take it from a menu.
void movePointerTo (juce::Point<int> point)
{
    xdotool ("mousemove " + at (point));
    EXPECT_TRUE (waitFor ([point]
                          {
                              const auto pointer = quillon::test::queryNativePointer();
                              return pointer.has_value() && pointer->screenPosition == point;
                          }))
        << "the pointer is not at " << at (point);
    EXPECT_TRUE (quillon::test::settleWindowManager());
}

bool leftButtonIsDown()
{
    const auto pointer = quillon::test::queryNativePointer();
    return pointer.has_value() && pointer->leftButtonDown;
}

// The display's button state, as the menus' poll reads it, once the press or release has reached it.
void pressButton()
{
    xdotool ("mousedown 1");
    EXPECT_TRUE (waitFor ([] { return leftButtonIsDown(); })) << "the press did not reach the display";
}

void releaseButton()
{
    xdotool ("mouseup 1");
    EXPECT_TRUE (waitFor ([] { return ! leftButtonIsDown(); })) << "the release did not reach the display";
}

void clickAt (juce::Point<int> point)
{
    movePointerTo (point);
    xdotool ("click 1");
}

// The selector polls the display's button every 50 ms: once every timer due within that has run, a
// poll has seen what the display shows now.
void waitForSelectorPoll()
{
    EXPECT_TRUE (quillon::test::runMessageLoopUntilTimersDueWithin (50));
}

void pressKey (juce::Component& target, int keyCode)
{
    target.keyPressed (juce::KeyPress (keyCode));
}

// With QUILLON_SNAPSHOT_DIR set, the screen area is saved there for a person to look at.
void screenshotIfAsked (const char* name, juce::Rectangle<int> area)
{
    if (const char* folder = std::getenv ("QUILLON_SNAPSHOT_DIR"))
    {
        const auto file = juce::File (folder).getChildFile (name);
        movePointerTo ({ 5, 5 });
        runDeferredCalls();
        ASSERT_EQ (std::system (("import -window root -crop " + juce::String (area.getWidth()) + "x"
                                 + juce::String (area.getHeight()) + "+" + juce::String (area.getX()) + "+"
                                 + juce::String (area.getY()) + " " + file.getFullPathName().quoted())
                                    .toRawUTF8()),
                   0);
    }
}

int desktopWindowCount()
{
    return juce::Desktop::getInstance().getNumComponents();
}

// Stands in for the editor window: the component the menu dims.
struct HostWindow : public juce::Component
{
    HostWindow()
    {
        setSize (625, 551);
        setTopLeftPosition (60, 60);
        addToDesktop (0);
        setVisible (true);
        EXPECT_TRUE (waitForWindowAtRest (*this)) << quillon::test::describeWindow (*this);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3a3f44)); }
};

std::vector<PresetCategory> makeCategories (int count, int presetsEach = 3)
{
    std::vector<PresetCategory> categories;
    int index = 0;
    for (int c = 0; c < count; ++c)
    {
        PresetCategory category;
        category.name = "Category " + juce::String (c + 1);
        for (int p = 0; p < presetsEach; ++p)
        {
            category.presets.add ("Preset " + juce::String (index));
            category.presetIndices.push_back (index++);
        }
        categories.push_back (category);
    }
    return categories;
}

std::vector<PresetSubMenu::MenuItem> makeItems (int count, int selected = -1)
{
    std::vector<PresetSubMenu::MenuItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back ({ "Preset " + juce::String (i), 100 + i, i == selected });
    return items;
}

class PresetMenuWindowTest : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "these tests need a display (. scripts/start-display)";
        PresetFolderTest::SetUp();
        baselineWindows = desktopWindowCount();
        // Where the last test left the pointer, a menu would open hovered.
        movePointerTo (quillon::test::screenCorner());
    }

    void TearDown() override
    {
        bar.reset();
        host.reset();
        runDeferredCalls();
        EXPECT_EQ (desktopWindowCount(), baselineWindows) << "a menu window was left on the desktop";
        PresetFolderTest::TearDown();
    }

    // Categories: Factory (Bright, Default), Drums (Kick, Snare), User (Mine); flat order Kick,
    // Snare, Mine, Bright, Default.
    void openBarWithPresets (const juce::String& current)
    {
        writePreset ("Drums/Kick", 0.25f);
        writePreset ("Drums/Snare", 0.3f);
        writePreset ("User/Mine", 0.35f);
        writePreset ("Bright", 0.4f);
        writePreset ("Default", 0.45f);
        setSelectedName (current);

        host = std::make_unique<HostWindow>();
        bar = std::make_unique<ModernPresetSelectorWrapper> (manager, [this] { ++editorRefreshes; });
        bar->setBounds (40, 30, 420, 56);
        host->addAndMakeVisible (*bar);
        bar->setParentForDimming (host.get());
    }

    // Opens the menu and waits until its deferred steps are done (the current category's sub-menu
    // shown, the keyboard in the menu) and its windows are at rest.
    void openMenu()
    {
        bar->getSelector().openMenu();
        ASSERT_TRUE (selector().isMenuOpen());
        ASSERT_TRUE (waitFor ([this] { return menuWindowsSettled(); }));
        ASSERT_TRUE (runDeferredCalls());
        ASSERT_TRUE (quillon::test::settleWindowManager());
    }

    bool menuWindowsSettled()
    {
        if (! selector().isMenuOpen() || ! quillon::test::windowIsAtRest (menu()) || ! menu().hasKeyboardFocus (true))
            return false;
        return menu().getExpandedCategoryIndex() < 0
               || (subMenu().isVisible() && quillon::test::windowIsAtRest (subMenu()));
    }

    ModernPresetSelector& selector() { return bar->getSelector(); }
    ModernPresetMenu& menu() { return *selector().getMenu(); }
    PresetSubMenu& subMenu() { return *menu().subMenu; }

    bool everythingClosed()
    {
        return ! selector().isMenuOpen() && ! subMenu().isVisible() && ! subMenu().isOnDesktop()
               && ! menu().isOnDesktop() && selector().getOverlay() == nullptr;
    }

    DisplayInputLock displayLock;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<ModernPresetSelectorWrapper> bar;
    int editorRefreshes = 0;
    int baselineWindows = 0;
};

struct SizeCase
{
    int rows;
    int expectedHeight;
    bool scrollBar;
};

class SubMenuSizeTest : public ::testing::TestWithParam<SizeCase>
{
};

class CategoryMenuSizeTest : public ::testing::TestWithParam<SizeCase>
{
};

std::string sizeCaseName (const ::testing::TestParamInfo<SizeCase>& param)
{
    return "Rows" + std::to_string (param.param.rows);
}
} // namespace

TEST_P (SubMenuSizeTest, WindowHeightFollowsTheRowsUpToItsLimit)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr);
    DisplayInputLock lock;
    PresetSubMenu subMenu;
    subMenu.setItems (makeItems (GetParam().rows));
    subMenu.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    subMenu.setVisible (true);
    ASSERT_TRUE (waitForWindowAtRest (subMenu)) << quillon::test::describeWindow (subMenu);

    EXPECT_EQ (subMenu.getWidth(), 225);
    EXPECT_EQ (subMenu.getHeight(), GetParam().expectedHeight);
    EXPECT_EQ (subMenu.getPeer()->getBounds().getHeight(), GetParam().expectedHeight);
    EXPECT_EQ (subMenu.isScrollBarShown(), GetParam().scrollBar);
}

INSTANTIATE_TEST_SUITE_P (Rows, SubMenuSizeTest,
                          ::testing::Values (SizeCase { 0, 14, false }, SizeCase { 8, 270, false },
                                             SizeCase { 9, 300, true }, SizeCase { 30, 300, true }),
                          sizeCaseName);

TEST_P (CategoryMenuSizeTest, WindowHeightFollowsTheRowsUpToItsLimit)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr);
    DisplayInputLock lock;
    ModernPresetMenu menu;
    menu.setCategories (makeCategories (GetParam().rows), -1);
    menu.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    menu.setVisible (true);
    ASSERT_TRUE (waitForWindowAtRest (menu)) << quillon::test::describeWindow (menu);

    EXPECT_EQ (menu.getWidth(), 270);
    EXPECT_EQ (menu.getHeight(), GetParam().expectedHeight);
    EXPECT_EQ (menu.isScrollBarShown(), GetParam().scrollBar);
}

INSTANTIATE_TEST_SUITE_P (Rows, CategoryMenuSizeTest,
                          ::testing::Values (SizeCase { 0, 50, false }, SizeCase { 7, 316, false },
                                             SizeCase { 8, 350, false }, SizeCase { 9, 350, true }),
                          sizeCaseName);

TEST (PresetMenuRows, CategoryRowsBelowTheHeaderAndTheNinthRowPeeksIn)
{
    ModernPresetMenu menu;
    menu.setCategories (makeCategories (9), -1);
    EXPECT_EQ (menu.getCategoryIndexAt (0), -1);
    EXPECT_EQ (menu.getCategoryIndexAt (35), -1);
    EXPECT_EQ (menu.getCategoryIndexAt (36), 0);
    EXPECT_EQ (menu.getCategoryIndexAt (36 + 38), 1);
    EXPECT_EQ (menu.getCategoryIndexAt (339), 7);
    EXPECT_EQ (menu.getCategoryIndexAt (340), 8) << "the ninth row shows its top 10 px";

    menu.setCategories (makeCategories (3), -1);
    EXPECT_EQ (menu.getCategoryIndexAt (36 + 3 * 38), -1) << "the strip below the last row is no row";
}

TEST (PresetMenuRows, WheelScrollsFiftyPixelsAStepWithinTheContent)
{
    ModernPresetMenu menu;
    menu.setCategories (makeCategories (12), -1);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, &menu, &menu, juce::Time(), {}, juce::Time(), 0, false);
    menu.mouseWheelMove (event, wheel);
    EXPECT_EQ (menu.getScrollOffset(), 50);
    for (int i = 0; i < 10; ++i)
        menu.mouseWheelMove (event, wheel);
    EXPECT_EQ (menu.getScrollOffset(), 12 * 38 - (350 - 36));
    wheel.deltaY = 30.0f;
    menu.mouseWheelMove (event, wheel);
    EXPECT_EQ (menu.getScrollOffset(), 0);

    PresetSubMenu subMenu;
    subMenu.setItems (makeItems (12));
    wheel.deltaY = -0.5f;
    subMenu.mouseWheelMove (event, wheel);
    EXPECT_EQ (subMenu.getScrollOffset(), 25);
    wheel.deltaY = -10.0f;
    subMenu.mouseWheelMove (event, wheel);
    EXPECT_EQ (subMenu.getScrollOffset(), 12 * 32 + 14 - 300);
}

TEST (PresetMenuRows, SubMenuTopPaddingCountsAsTheFirstRowForTheMouse)
{
    PresetSubMenu subMenu;
    subMenu.setItems (makeItems (9));
    EXPECT_EQ (subMenu.getRowAt (0), 0);
    EXPECT_EQ (subMenu.getRowAt (6), 0);
    EXPECT_EQ (subMenu.getRowAt (7 + 31), 0);
    EXPECT_EQ (subMenu.getRowAt (7 + 32), 1);
    EXPECT_EQ (subMenu.getRowAt (7 + 9 * 32), -1);

    // The hover update after a new list ignores that strip.
    subMenu.updateHoverState ({ 50, 3 });
    EXPECT_EQ (subMenu.getHoveredIndex(), -1);
    subMenu.updateHoverState ({ 50, 8 });
    EXPECT_EQ (subMenu.getHoveredIndex(), 0);
}

TEST (PresetMenuRows, SubMenuHoverTimerStopsByItselfOrAtTheFirstMouseMove)
{
    PresetSubMenu subMenu;
    subMenu.setItems (makeItems (4));
    EXPECT_TRUE (subMenu.isHoverTimerRunning());
    EXPECT_TRUE (waitFor ([&subMenu] { return ! subMenu.isHoverTimerRunning(); })) << "16 ticks of 20 ms";

    subMenu.setItems (makeItems (4));
    ASSERT_TRUE (subMenu.isHoverTimerRunning());
    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 50.0f }, {}, 0.0f,
                                         0.0f, 0.0f, 0.0f, 0.0f, &subMenu, &subMenu, juce::Time(), { 50.0f, 50.0f },
                                         juce::Time(), 0, false);
    subMenu.mouseMove (event);
    EXPECT_FALSE (subMenu.isHoverTimerRunning());
    EXPECT_EQ (subMenu.getHoveredIndex(), 1);
}

TEST (PresetMenuRows, SubMenuKeyboardRowsFromNothingAndTheFirstSelectedRow)
{
    PresetSubMenu subMenu;
    subMenu.setItems (makeItems (12, 10));
    pressKey (subMenu, juce::KeyPress::downKey);
    EXPECT_EQ (subMenu.getKeyboardIndex(), 0) << "Down with no keyboard or hovered row";

    subMenu.setItems (makeItems (12, 10));
    pressKey (subMenu, juce::KeyPress::upKey);
    EXPECT_EQ (subMenu.getKeyboardIndex(), 0) << "Up with no keyboard or hovered row stays on row 0";

    subMenu.setItems (makeItems (12, 10));
    subMenu.ensureSelectedItemVisible();
    EXPECT_EQ (subMenu.getKeyboardIndex(), 10);
    EXPECT_EQ (subMenu.getScrollOffset(), 7 + 11 * 32 - 300) << "scrolled just far enough";

    EXPECT_FALSE (subMenu.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (subMenu.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
}

TEST_F (PresetMenuWindowTest, OpensWithTheCurrentCategoryExpandedAndItsPresetMarked)
{
    openBarWithPresets ("Snare");
    EXPECT_EQ (selector().getCurrentPresetName(), "Snare");
    openMenu();

    EXPECT_EQ (menu().getKeyboardCategoryIndex(), 1);
    EXPECT_EQ (menu().getExpandedCategoryIndex(), 1);
    EXPECT_TRUE (menu().hasKeyboardFocus (true)) << "the keyboard starts in the menu";
    ASSERT_TRUE (subMenu().isVisible());
    ASSERT_EQ (subMenu().getItems().size(), 2u);
    EXPECT_FALSE (subMenu().getItems()[0].isSelected);
    EXPECT_TRUE (subMenu().getItems()[1].isSelected);
    EXPECT_EQ (subMenu().getItems()[1].globalIndex, 1);
    EXPECT_EQ (subMenu().getKeyboardIndex(), 1);

    // Placed below the name field, and the sub-menu beside its row.
    const auto field = selector().getScreenBounds();
    EXPECT_EQ (menu().getScreenBounds().getTopLeft(), field.getBottomLeft().translated (0, 5));
    const auto row = menu().localAreaToGlobal (menu().getCategoryRowBounds (1));
    EXPECT_EQ (subMenu().getScreenBounds().getTopLeft(), juce::Point<int> (row.getRight() + 5, row.getY() - 7));

    // The editor is dimmed.
    ASSERT_NE (selector().getOverlay(), nullptr);
    EXPECT_EQ (selector().getOverlay()->getParentComponent(), host.get());
    EXPECT_EQ (selector().getOverlay()->getBounds(), host->getLocalBounds());

    screenshotIfAsked ("preset-menu-open.png", host->getScreenBounds().getUnion (subMenu().getScreenBounds()).expanded (10));
}

TEST_F (PresetMenuWindowTest, WithoutCurrentPresetTheFirstRowTakesTheKeyboard)
{
    openBarWithPresets ("Moved Away");
    openMenu();
    EXPECT_EQ (menu().getExpandedCategoryIndex(), -1);
    EXPECT_FALSE (subMenu().isVisible());
    EXPECT_EQ (menu().getKeyboardCategoryIndex(), 0);
}

TEST_F (PresetMenuWindowTest, KeyboardPathsThroughBothMenus)
{
    openBarWithPresets ("Snare");
    openMenu();

    // Right on the row that is already expanded does nothing.
    pressKey (menu(), juce::KeyPress::rightKey);
    runDeferredCalls();
    EXPECT_EQ (menu().getExpandedCategoryIndex(), 1);
    EXPECT_TRUE (menu().hasKeyboardFocus (true));

    // Down, then Right opens the next category with the keyboard in its sub-menu.
    pressKey (menu(), juce::KeyPress::downKey);
    EXPECT_EQ (menu().getKeyboardCategoryIndex(), 2);
    pressKey (menu(), juce::KeyPress::rightKey);
    runDeferredCalls();
    EXPECT_EQ (menu().getExpandedCategoryIndex(), 2);
    EXPECT_TRUE (subMenu().hasKeyboardFocus (true));
    EXPECT_EQ (subMenu().getItems()[0].name, "Mine");
    EXPECT_EQ (subMenu().getKeyboardIndex(), 0);

    // Left goes back to that category in the menu.
    pressKey (subMenu(), juce::KeyPress::leftKey);
    runDeferredCalls();
    EXPECT_FALSE (subMenu().isVisible());
    EXPECT_EQ (menu().getExpandedCategoryIndex(), -1);
    EXPECT_EQ (menu().getKeyboardCategoryIndex(), 2);
    EXPECT_TRUE (menu().hasKeyboardFocus (true));
    EXPECT_TRUE (selector().isMenuOpen());

    // Up twice, Right: the current preset's category again; Right on the current preset does nothing.
    pressKey (menu(), juce::KeyPress::upKey);
    pressKey (menu(), juce::KeyPress::upKey);
    EXPECT_EQ (menu().getKeyboardCategoryIndex(), 0);
    pressKey (menu(), juce::KeyPress::downKey);
    pressKey (menu(), juce::KeyPress::rightKey);
    runDeferredCalls();
    ASSERT_TRUE (subMenu().isVisible());
    EXPECT_EQ (subMenu().getKeyboardIndex(), 1);
    setDrive (0.9f);
    pressKey (subMenu(), juce::KeyPress::rightKey);
    runDeferredCalls();
    EXPECT_TRUE (selector().isMenuOpen());
    EXPECT_FLOAT_EQ (drive(), 0.9f) << "nothing was loaded";

    // Up to Kick and Return: the bar loads it and everything closes.
    pressKey (subMenu(), juce::KeyPress::upKey);
    EXPECT_EQ (subMenu().getKeyboardIndex(), 0);
    EXPECT_TRUE (subMenu().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (selector().isMenuOpen()) << "the choice is deferred out of the key handler";
    runDeferredCalls();
    EXPECT_EQ (selectedName(), "Kick");
    EXPECT_FLOAT_EQ (drive(), 0.25f);
    EXPECT_EQ (selector().getCurrentPresetName(), "Kick");
    EXPECT_EQ (editorRefreshes, 1);
    EXPECT_TRUE (everythingClosed());
}

TEST_F (PresetMenuWindowTest, RealMouseHoverFollowsTheRowsOfBothMenus)
{
    openBarWithPresets ("Snare");
    openMenu();

    const auto userRow = menu().localAreaToGlobal (menu().getCategoryRowBounds (2)).getCentre();
    movePointerTo (userRow);
    EXPECT_TRUE (waitFor ([this] { return menu().getHoveredCategoryIndex() == 2; }));
    EXPECT_EQ (menu().getKeyboardCategoryIndex(), -1) << "the mouse takes over from the keys";
    EXPECT_EQ (menu().getExpandedCategoryIndex(), 1) << "hovering opens nothing";

    const auto secondPreset = subMenu().getScreenBounds().getTopLeft().translated (80, 7 + 32 + 16);
    movePointerTo (secondPreset);
    EXPECT_TRUE (waitFor ([this] { return subMenu().getHoveredIndex() == 1 && ! subMenu().isHoverTimerRunning(); }))
        << "a move stops the hover timer";

    // Back to the User row, which the mouse hovers.
    movePointerTo (userRow);
    EXPECT_TRUE (waitFor ([this] { return menu().getHoveredCategoryIndex() == 2; }));

    // Back from the sub-menu with Left while the mouse rests on another row of the menu: the
    // category stays the keyboard row over the next mouse move, and the one after takes over.
    pressKey (menu(), juce::KeyPress::rightKey);
    ASSERT_EQ (menu().getExpandedCategoryIndex(), 2);
    pressKey (subMenu(), juce::KeyPress::leftKey);
    EXPECT_EQ (menu().getKeyboardCategoryIndex(), 2);
    const auto overFactory = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 100.0f, 55.0f }, {},
                                               0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &menu(), &menu(), juce::Time(),
                                               { 100.0f, 55.0f }, juce::Time(), 0, false);
    menu().mouseMove (overFactory);
    EXPECT_EQ (menu().getKeyboardCategoryIndex(), 2);
    menu().mouseMove (overFactory);
    EXPECT_EQ (menu().getKeyboardCategoryIndex(), -1);
    EXPECT_EQ (menu().getHoveredCategoryIndex(), 0);
}

TEST_F (PresetMenuWindowTest, EscapeInEitherMenuClosesEverything)
{
    openBarWithPresets ("Snare");
    openMenu();
    pressKey (subMenu(), juce::KeyPress::escapeKey);
    EXPECT_TRUE (everythingClosed());

    openMenu();
    pressKey (menu(), juce::KeyPress::escapeKey);
    EXPECT_TRUE (everythingClosed());
    EXPECT_EQ (selectedName(), "Snare");
}

TEST_F (PresetMenuWindowTest, RealKeysAndClicksChooseAPreset)
{
    openBarWithPresets ("Snare");

    // A real click on the name field opens the menu.
    const auto field = selector().getScreenBounds().getCentre();
    clickAt (field);
    ASSERT_TRUE (waitFor ([this] { return menuWindowsSettled(); }));

    // Real keys: Down to "User", Right into its sub-menu, Return chooses "Mine".
    xdotool ("key Down");
    EXPECT_TRUE (waitFor ([this] { return menu().getKeyboardCategoryIndex() == 2; }));
    xdotool ("key Right");
    EXPECT_TRUE (waitFor ([this]
                          { return subMenu().hasKeyboardFocus (true) && quillon::test::windowIsAtRest (subMenu()); }));
    xdotool ("key Return");
    EXPECT_TRUE (waitFor ([this] { return selectedName() == "Mine"; }));
    EXPECT_TRUE (everythingClosed());

    // A real click into the top padding of the sub-menu chooses its first row.
    openMenu();
    ASSERT_TRUE (subMenu().isVisible());
    const auto subMenuTop = subMenu().getScreenBounds().getTopLeft().translated (60, 3);
    setSelectedName ("Kick");
    clickAt (subMenuTop);
    EXPECT_TRUE (waitFor ([this] { return selectedName() == "Mine"; })) << "User has one preset";
    EXPECT_TRUE (everythingClosed());

    // The click that closed the menu windows is over: the next click is a click of its own.
    clickAt (field);
    EXPECT_TRUE (waitFor ([this] { return menuWindowsSettled(); }));

    // A click on the header closes the menu, and again the next click counts.
    const auto header = menu().getScreenBounds().getTopLeft().translated (150, 10);
    clickAt (header);
    EXPECT_TRUE (waitFor ([this] { return everythingClosed(); }));
    clickAt (field);
    EXPECT_TRUE (waitFor ([this] { return selector().isMenuOpen(); }));
}

TEST_F (PresetMenuWindowTest, RealPressChoosesOnlyWhenReleasedOnTheRowItPressed)
{
    openBarWithPresets ("Snare");
    openMenu();
    ASSERT_EQ (menu().getExpandedCategoryIndex(), 1) << "Drums: Kick, Snare";
    const auto rowCentre = [this] (int row)
    {
        return subMenu().getScreenBounds().getTopLeft().translated (80, 7 + 32 * row + 16);
    };
    const auto kick = rowCentre (0);

    struct Drag
    {
        const char* what;
        juce::Point<int> release;
    };
    const Drag drags[] = {
        { "released on the next row", rowCentre (1) },
        { "released outside the menus", quillon::test::screenCorner() },
        { "released beside the sub-menu", subMenu().getScreenBounds().getTopRight().translated (30, 7 + 16) },
    };
    // Each step waits until the sub-menu has seen the one before. A press is polled as inside the
    // menus before the pointer leaves them, as it is when a person drags.
    MouseEventRecorder seen (subMenu());
    const auto pressOnKick = [&]
    {
        const auto presses = seen.downs();
        movePointerTo (kick);
        pressButton();
        EXPECT_TRUE (waitFor ([&] { return seen.downs() == presses + 1; })) << "the press did not arrive";
        waitForSelectorPoll();
    };
    const auto dragTo = [&] (juce::Point<int> point)
    {
        const auto dragsBefore = seen.drags();
        movePointerTo (point);
        EXPECT_TRUE (waitFor ([&] { return seen.drags() > dragsBefore; })) << "the drag did not arrive";
    };
    for (const auto& drag : drags)
    {
        SCOPED_TRACE (drag.what);
        pressOnKick();
        dragTo (drag.release);
        const auto releases = seen.ups();
        releaseButton();
        EXPECT_TRUE (waitFor ([&] { return seen.ups() == releases + 1; })) << "the release did not arrive";
        runDeferredCalls();
        waitForSelectorPoll();
        EXPECT_EQ (selectedName(), "Snare");
        EXPECT_TRUE (selector().isMenuOpen());
        EXPECT_TRUE (subMenu().isVisible());
    }

    // Off the row and back onto it before the release still chooses it.
    pressOnKick();
    dragTo (rowCentre (1));
    dragTo (kick.translated (20, 0));
    releaseButton();
    EXPECT_TRUE (waitFor ([this] { return selectedName() == "Kick"; }));
    EXPECT_FLOAT_EQ (drive(), 0.25f);
    EXPECT_TRUE (waitFor ([this] { return everythingClosed(); }));
}

TEST_F (PresetMenuWindowTest, PressOutsideClosesAtTheNextPollButNotInsideTheMenus)
{
    openBarWithPresets ("Snare");
    openMenu();

    // A press on a category row stays inside.
    const auto row = menu().localAreaToGlobal (menu().getCategoryRowBounds (0)).getCentre();
    clickAt (row);
    EXPECT_TRUE (waitFor ([this] { return menu().getExpandedCategoryIndex() == 0; }));
    waitForSelectorPoll();
    EXPECT_TRUE (selector().isMenuOpen());

    // A button that went down inside and is dragged out was already down at the previous poll.
    pressButton();
    waitForSelectorPoll();
    movePointerTo (quillon::test::screenCorner());
    waitForSelectorPoll();
    EXPECT_TRUE (selector().isMenuOpen());
    releaseButton();
    // A release and a press between two polls would look like one long press.
    waitForSelectorPoll();

    // A fresh press far outside the editor and the menus.
    EXPECT_TRUE (selector().isMenuOpen());
    pressButton();
    EXPECT_TRUE (waitFor ([this] { return everythingClosed(); }));
    releaseButton();
}

TEST_F (PresetMenuWindowTest, ClickOnTheDimmedEditorClosesAtOnce)
{
    openBarWithPresets ("Snare");
    openMenu();
    const auto corner = host->getScreenBounds().getBottomRight().translated (-20, -20);
    clickAt (corner);
    EXPECT_TRUE (waitFor ([this] { return everythingClosed(); }));

    openMenu();
    EXPECT_NE (selector().getOverlay(), nullptr) << "a fresh overlay at every opening";
}

TEST_F (PresetMenuWindowTest, ClosingTheEditorWithTheMenuOpenRemovesEveryMenuWindow)
{
    openBarWithPresets ("Snare");
    openMenu();
    ASSERT_TRUE (subMenu().isOnDesktop());
    EXPECT_EQ (desktopWindowCount(), baselineWindows + 3);

    bar.reset();
    host.reset();
    EXPECT_EQ (desktopWindowCount(), baselineWindows);
    runDeferredCalls();
}

TEST_F (PresetMenuWindowTest, DeferredStepsOfAClosedEditorAreSkipped)
{
    openBarWithPresets ("Snare");
    bar->getSelector().openMenu();
    // The menu's deferred focus step and the sub-menu's opening step are still queued.
    bar.reset();
    host.reset();
    runDeferredCalls();
    EXPECT_EQ (desktopWindowCount(), baselineWindows);

    // The same with a choice by key still queued.
    openBarWithPresets ("Snare");
    openMenu();
    pressKey (subMenu(), juce::KeyPress::returnKey);
    bar.reset();
    host.reset();
    runDeferredCalls();
    EXPECT_EQ (selectedName(), "Snare");
}
