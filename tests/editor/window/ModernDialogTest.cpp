/*
 * Tests the styled dialog. Table-driven cases check its fixed 380-pixel width, the height for each
 * kind of dialog and the bounds of every named child. Other cases check the texts the config
 * factories fill in, colours sampled from painted snapshots, and the result a modal run returns
 * when it ends by button, key or typing. The window tests call showModernDialog over a
 * TestHostWindow while a ModalDriver runs queued steps, in order, against the open
 * CustomDialogWindow inside the nested modal loop. Children are found by component ID, so the IDs
 * used here are part of what the tests pin down.
 */
#include "editor/window/ModernDialog.h"
#include "tests/editor/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using quillon::test::ModalDriver;
using quillon::test::pressKey;
using quillon::test::runMessageLoopUntil;
using quillon::test::TestHostWindow;
using quillon::test::typeText;

namespace
{
using Rect = juce::Rectangle<int>;

// Returns the child of the dialog carrying this component ID, or null when no child has it.
juce::Component* child (juce::Component& dialog, const char* id)
{
    return dialog.findChildWithID (id);
}

// A missing child and a hidden child both give nullopt, so a table row states "not shown" the same
// way for either; bounds are relative to the dialog.
std::optional<Rect> visibleBounds (juce::Component& dialog, const char* id)
{
    auto* component = child (dialog, id);
    if (component == nullptr || ! component->isVisible())
        return std::nullopt;
    return component->getBounds();
}

// The save record with the icon turned on: an icon followed by a field, with no message between
// them.
ModernDialogConfig iconAndFieldConfig()
{
    auto config = makeSavePresetDialogConfig ({});
    config.showIcon = true;
    return config;
}

// One row of the layout table: the expected dialog height, and for each optional child either its
// bounds or nullopt when it must not be visible. Title and close bounds are the same in every row,
// so the test checks them directly.
struct LayoutCase
{
    const char* name;
    std::function<ModernDialogConfig()> makeConfig;
    int height;
    std::optional<Rect> icon, message, inputLabel, textInput, secondary, primary;
};

// Lets gtest print a failing row by its name; the row holds a std::function, which it could not
// print usefully.
void PrintTo (const LayoutCase& layoutCase, std::ostream* stream)
{
    *stream << layoutCase.name;
}

class ModernDialogLayout : public ::testing::TestWithParam<LayoutCase>
{
};

// Each row's config is built fresh, the dialog lays itself out from it, and every child is
// compared against the row.
TEST_P (ModernDialogLayout, SizeAndChildBoundsFollowTheRecord)
{
    const auto& expected = GetParam();
    auto config = expected.makeConfig();
    ModernStyledDialog dialog (config);

    EXPECT_EQ (dialog.getWidth(), 380);
    EXPECT_EQ (dialog.getHeight(), expected.height);
    EXPECT_EQ (visibleBounds (dialog, "title"), Rect (15, 10, 350, 30));
    EXPECT_EQ (visibleBounds (dialog, "close"), Rect (340, 10, 30, 30));
    EXPECT_EQ (visibleBounds (dialog, "icon"), expected.icon);
    EXPECT_EQ (visibleBounds (dialog, "message"), expected.message);
    EXPECT_EQ (visibleBounds (dialog, "inputLabel"), expected.inputLabel);
    EXPECT_EQ (visibleBounds (dialog, "textInput"), expected.textInput);
    EXPECT_EQ (visibleBounds (dialog, "secondary"), expected.secondary);
    EXPECT_EQ (visibleBounds (dialog, "primary"), expected.primary);
}

// Button bounds shared by the 260-high rows: cancel spans x 40 to 182, a 15-pixel gap follows, and
// confirm spans 197 to 340, matching the 300-wide content column. Their bottom edge at 212 sits 48
// pixels above 260; the 290-high rows (202 + 40 = 242) and the 230-high row (142 + 40 = 182) keep
// the same 48-pixel margin.
const Rect cancelAt260 { 40, 172, 142, 40 }, confirmAt260 { 197, 172, 143, 40 };

// The final lambda turns each row's name into the test name, so names must be unique and usable as
// identifiers.
INSTANTIATE_TEST_SUITE_P (
    Dialogs, ModernDialogLayout,
    ::testing::Values (
        LayoutCase { "Save", [] { return makeSavePresetDialogConfig ({}); }, 260, std::nullopt, std::nullopt,
                     Rect (40, 70, 300, 38), Rect (40, 113, 300, 35), cancelAt260, confirmAt260 },
        LayoutCase { "Delete", [] { return makeDeletePresetDialogConfig ("this preset"); }, 260,
                     Rect (160, 45, 60, 60), Rect (40, 90, 300, 74), std::nullopt, std::nullopt, cancelAt260,
                     confirmAt260 },
        LayoutCase { "ErrorHasALoneConfirm", [] { return makeErrorDialogConfig ("Oops"); }, 260,
                     Rect (160, 45, 60, 60), Rect (40, 90, 300, 74), std::nullopt, std::nullopt, std::nullopt,
                     Rect (40, 172, 300, 40) },
        // The icon's height is reserved though type 0 draws none.
        LayoutCase { "RenameReservesIconSpace", makeRenamePresetDialogConfig, 290, std::nullopt, std::nullopt,
                     Rect (40, 70, 300, 38), Rect (40, 113, 300, 35), Rect (40, 202, 142, 40),
                     Rect (197, 202, 143, 40) },
        LayoutCase { "DefaultRecord", [] { return ModernDialogConfig(); }, 230, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, Rect (40, 142, 142, 40), Rect (197, 142, 143, 40) },
        LayoutCase { "IconThenFieldWithoutMessage", iconAndFieldConfig, 290, Rect (160, 45, 60, 60),
                     std::nullopt, Rect (40, 90, 300, 38), Rect (40, 133, 300, 35), Rect (40, 202, 142, 40),
                     Rect (197, 202, 143, 40) }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Pins the texts each factory puts in its record, including the quoted name in the delete
// question.
TEST (ModernDialogConfigs, PresetAndErrorRecordsCarryTheirTexts)
{
    const auto save = makeSavePresetDialogConfig ("Warm");
    EXPECT_EQ (save.title, "Save Preset");
    EXPECT_EQ (save.initialText, "Warm");
    EXPECT_EQ (save.placeholderText, "Enter preset name...");
    EXPECT_EQ (save.inputLabelText, "NAME: (Location : User Folder / Category)");
    EXPECT_EQ (save.primaryButtonText, "SAVE");
    EXPECT_EQ (save.secondaryButtonText, "CANCEL");
    EXPECT_FALSE (save.showIcon);

    const auto remove = makeDeletePresetDialogConfig ("this preset");
    EXPECT_EQ (remove.message, "Are you sure you want to delete \"this preset\"?");
    EXPECT_EQ (remove.primaryButtonText, "DELETE");

    const auto error = makeErrorDialogConfig ("Bad name");
    EXPECT_EQ (error.message, "Bad name");
    // An empty secondary text is what the ErrorHasALoneConfirm layout row shows as a single
    // 300-wide confirm button.
    EXPECT_TRUE (error.secondaryButtonText.isEmpty());
}

// The dialog paints its dark body, the lighter header strip and, for the About box, the info icon.
TEST (ModernDialogPaint, HeaderBodyAndIconColours)
{
    // The info case reuses the delete record with only its type changed, so any difference from
    // the delete snapshot comes from the icon.
    auto about = makeDeletePresetDialogConfig ("this preset");
    about.type = ModernDialogConfig::infoDialog;
    for (auto [name, config] : { std::pair { "save", makeSavePresetDialogConfig ({}) },
                                 std::pair { "delete", makeDeletePresetDialogConfig ("this preset") },
                                 std::pair { "error", makeErrorDialogConfig ("Preset name contains invalid characters.") },
                                 std::pair { "info", about } })
    {
        ModernStyledDialog dialog (config);
        // Snapshot at scale 1.0, so image pixels map one-to-one onto component coordinates.
        const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
        quillon::test::keepSnapshot (image, juce::String ("dialog-") + name);
        // (5, 20) lies in the header strip beside the title row (y 10 to 40); (5, 150) lies in the
        // body below it.
        EXPECT_EQ (image.getPixelAt (5, 20), juce::Colour (0xff383838)) << name;
        EXPECT_EQ (image.getPixelAt (5, 150), juce::Colour (0xff1c1c1c)) << name;
        // Only dialogs with an icon child are probed; the save record has showIcon false.
        if (dialog.findChildWithID ("icon") != nullptr)
        {
            // x 190 is the icon's horizontal centre (160 + 60 / 2). y 58 is 13 pixels into its box
            // at y 45, on the disc; y 75 is the box's centre (45 + 30), where the glyph is drawn.
            EXPECT_EQ (image.getPixelAt (190, 58), juce::Colour (0xff1a1a1a)) << name << ": the icon's disc";
            EXPECT_GT (image.getPixelAt (190, 75).getBrightness(), 0.7f) << name << ": the glyph";
        }
    }

    // A type the table does not know shows the dark disc with no glyph on it.
    auto unknown = makeDeletePresetDialogConfig ("this preset");
    // 9 is outside the types the factories use, so the icon must draw its disc with no glyph.
    unknown.type = 9;
    ModernStyledDialog dialog (unknown);
    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (190, 58), juce::Colour (0xff1a1a1a));
    EXPECT_EQ (image.getPixelAt (190, 75), juce::Colour (0xff1a1a1a));
}

//==============================================================================
// Dialogs run in real windows, over a real top-level window, in the nested modal loop.
using DialogStep = ModalDriver<CustomDialogWindow>::Step;

// Casts the window's content to the dialog; every helper below relies on the content being a
// ModernStyledDialog.
ModernStyledDialog& dialogIn (CustomDialogWindow& window)
{
    return *dynamic_cast<ModernStyledDialog*> (window.getContent());
}

// A step that clicks the button with this ID. The ASSERT returns from the step lambda only, so a
// missing button records a failure and nothing is clicked.
DialogStep click (const char* id)
{
    return [id] (CustomDialogWindow& window)
    {
        auto* button = dynamic_cast<juce::Button*> (child (dialogIn (window), id));
        ASSERT_NE (button, nullptr) << id;
        button->triggerClick();
    };
}

// Key codes rather than key presses are kept in the test tables: a key press is counted by the
// framework's leak detector, and the tables outlive it.
DialogStep press (int keyCode, int modifierFlags = 0)
{
    return [keyCode, modifierFlags] (CustomDialogWindow& window)
    { pressKey (window, juce::KeyPress (keyCode, juce::ModifierKeys (modifierFlags), 0)); };
}

// Captures the text by value, so the step stays valid after the table is built.
DialogStep type (juce::String text)
{
    return [text] (CustomDialogWindow& window) { typeText (window, text); };
}

const int returnKey = juce::KeyPress::returnKey;
const int escapeKey = juce::KeyPress::escapeKey;

// One scripted run: the config factory, the steps run in order against the open window, and the
// confirmed flag and text the run must return.
struct ResultCase
{
    const char* name;
    std::function<ModernDialogConfig()> makeConfig;
    std::deque<DialogStep> steps;
    bool confirmed;
    juce::String text;
};

void PrintTo (const ResultCase& resultCase, std::ostream* stream)
{
    *stream << resultCase.name;
}

class ModernDialogResults : public ::testing::TestWithParam<ResultCase>
{
};

TEST_P (ModernDialogResults, EndingTheDialogGivesItsResult)
{
    QUILLON_REQUIRE_DISPLAY();
    const auto& expected = GetParam();
    TestHostWindow host;
    // The driver is set up before showModernDialog because that call does not return until the
    // dialog closes; the steps run from inside its modal loop.
    ModalDriver<CustomDialogWindow> driver (expected.steps);

    const auto result = showModernDialog (&host, expected.makeConfig());

    EXPECT_FALSE (driver.timedOut()) << "the dialog did not close";
    // Every step must have run. A dialog that closed on an earlier step, for example on a modified
    // Return, fails here even if the result happens to match.
    EXPECT_EQ (driver.stepsRun(), static_cast<int> (expected.steps.size()));
    EXPECT_EQ (result.confirmed, expected.confirmed);
    EXPECT_EQ (result.text, expected.text);
}

const auto saveWithName = [] { return makeSavePresetDialogConfig ("Old"); };
const auto deleteQuestion = [] { return makeDeletePresetDialogConfig ("this preset"); };
const auto errorMessage = [] { return makeErrorDialogConfig ("Bad"); };
const int shift = juce::ModifierKeys::shiftModifier;
const int control = juce::ModifierKeys::ctrlModifier;

// In the modifier rows the first key must be ignored, so the second key decides the result:
// Shift+Return then Escape gives false, Ctrl+Escape then Return gives true.
INSTANTIATE_TEST_SUITE_P (
    Dialogs, ModernDialogResults,
    ::testing::Values (
        ResultCase { "ConfirmButton", deleteQuestion, { click ("primary") }, true, {} },
        ResultCase { "CancelButton", deleteQuestion, { click ("secondary") }, false, {} },
        ResultCase { "CloseButton", deleteQuestion, { click ("close") }, false, {} },
        ResultCase { "ReturnConfirms", deleteQuestion, { press (returnKey) }, true, {} },
        ResultCase { "EscapeCancels", deleteQuestion, { press (escapeKey) }, false, {} },
        ResultCase { "EscapeWithoutCancelButtonCloses", errorMessage, { press (escapeKey) }, false, {} },
        ResultCase { "ReturnWithModifierIsIgnored", deleteQuestion,
                     { press (returnKey, shift), press (escapeKey) }, false, {} },
        ResultCase { "EscapeWithModifierIsIgnored", deleteQuestion,
                     { press (escapeKey, control), press (returnKey) }, true, {} },
        // The field starts with its text selected and focused, so typing replaces it.
        ResultCase { "TypedNameIsReturnedOnConfirm", saveWithName, { type ("Warm Bus"), click ("primary") }, true,
                     "Warm Bus" },
        ResultCase { "ReturnInTheFieldConfirmsTheName", saveWithName, { type ("Warm Bus"), press (returnKey) }, true,
                     "Warm Bus" },
        ResultCase { "InitialTextIsReturnedUnchanged", saveWithName, { click ("primary") }, true, "Old" },
        ResultCase { "CancelAfterTypingReturnsNoText", saveWithName, { type ("Warm Bus"), click ("secondary") }, false,
                     {} },
        ResultCase { "EscapeInTheFieldCancels", saveWithName, { type ("Warm Bus"), press (escapeKey) }, false, {} },
        ResultCase { "ReturnWithModifierInTheFieldIsIgnored", saveWithName,
                     { type ("X"), press (returnKey, shift), click ("close") },
                     false, {} }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// There is no driver and no display requirement, so with a null parent the call must return at
// once, unconfirmed and with empty text.
TEST (ModernDialogWindow, WithoutParentNothingIsShown)
{
    const auto result = showModernDialog (nullptr, makeErrorDialogConfig ("x"));
    EXPECT_FALSE (result.confirmed);
    EXPECT_TRUE (result.text.isEmpty());
}

// While the dialog is open the host window is dimmed, clicks on the dimmed area do nothing, and
// the dialog sits centred over the host window; afterwards nothing of it is left.
TEST (ModernDialogWindow, DimsAndCentresOverTheParentAndLeavesNothingBehind)
{
    QUILLON_REQUIRE_DISPLAY();
    TestHostWindow host;
    // Counted before the dialog opens, so the final check shows the dialog window was removed from
    // the desktop.
    const auto desktopWindowsBefore = juce::Desktop::getInstance().getNumComponents();
    juce::Rectangle<int> dialogScreenBounds;
    DimmedOverlay* overlay = nullptr;
    bool stillModalAfterOverlayClick = false;

    ModalDriver<CustomDialogWindow> driver ({
        [&] (CustomDialogWindow& window)
        {
            dialogScreenBounds = window.getScreenBounds();
            // The dim layer is looked for among the host window's direct children while the dialog
            // is open.
            for (auto* component : host.getChildren())
                if (auto* dimmed = dynamic_cast<DimmedOverlay*> (component))
                    overlay = dimmed;
            if (overlay != nullptr)
            {
                // A real press on the dimmed area, through the host window's native window.
                const auto position = overlay->getLocalBounds().getCentre().toFloat();
                auto* peer = host.getPeer();
                const auto time = juce::Time::getCurrentTime().toMilliseconds();
                // A press and a release 20 ms apart at the overlay's centre, fed through the
                // host's peer the way native input arrives.
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                        juce::MouseInputSource::defaultPressure, 0.0f, time);
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                        juce::MouseInputSource::defaultPressure, 0.0f, time + 20);
            }
        },
        [&] (CustomDialogWindow& window)
        {
            // Runs after the overlay click has been handled; the dialog must still be the modal
            // component.
            stillModalAfterOverlayClick = window.isCurrentlyModal();
            click ("secondary") (window);
        } });

    showModernDialog (&host, deleteQuestion());

    ASSERT_NE (overlay, nullptr) << "no overlay over the host window";
    EXPECT_TRUE (stillModalAfterOverlayClick);
    // Centre, size (380 by 260 for a delete dialog) and, after closing, no host children and the
    // original desktop count.
    EXPECT_EQ (dialogScreenBounds.getCentre(), host.getScreenBounds().getCentre());
    EXPECT_EQ (dialogScreenBounds.getWidth(), 380);
    EXPECT_EQ (dialogScreenBounds.getHeight(), 260);
    EXPECT_EQ (host.getNumChildComponents(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindowsBefore);
    EXPECT_FALSE (driver.timedOut());
}

// 0.6 of full alpha is 0.6 × 255 = 153, which is 0x99, and red 0 shows the fill is black.
TEST (ModernDialogWindow, OverlayPaintsBlackAtItsOpacity)
{
    DimmedOverlay overlay (0.6f);
    overlay.setSize (10, 10);
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (image);
        overlay.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0x99);
    EXPECT_EQ (image.getPixelAt (5, 5).getRed(), 0);
}

// Only the header left of the close cell drags the window (below the title, which takes its own
// presses).
TEST (ModernDialogWindow, HeaderDragsTheWindowAndTheBodyDoesNot)
{
    QUILLON_REQUIRE_DISPLAY();
    TestHostWindow host;
    juce::Point<int> movedByHeader, movedByBody, movedByCloseCell;

    // Real pointer input through the X server: the dragger follows the live pointer position. Each
    // step waits until the window has seen the one before.
    const auto drag = [] (CustomDialogWindow& window, juce::Point<int> from)
    {
        // Counts the mouse downs, drags and ups the dialog window receives, so each xdotool step
        // can wait for its events.
        quillon::test::MouseEventRecorder seen (window);
        const auto xdotool = [] (const juce::StringArray& arguments)
        {
            juce::StringArray command { "xdotool" };
            command.addArray (arguments);
            EXPECT_TRUE (quillon::test::runWhilePumping (command)) << "xdotool " << arguments.joinIntoString (" ")
                                                                  << " failed (scripts/setup --display installs it)";
        };
        const auto start = window.getScreenPosition();
        const auto press = start + from;
        // The release lands 30 right and 20 down from the press, so a drag that moves the window
        // moves it by exactly (30, 20).
        const auto release = press + juce::Point<int> (30, 20);
        xdotool ({ "mousemove", "--sync", juce::String (press.x), juce::String (press.y), "mousedown", "1" });
        EXPECT_TRUE (runMessageLoopUntil ([&] { return seen.downs() == 1; })) << "the press did not arrive";
        xdotool ({ "mousemove", "--sync", juce::String (release.x), juce::String (release.y) });
        EXPECT_TRUE (runMessageLoopUntil ([&] { return seen.drags() > 0; })) << "the drag did not arrive";
        xdotool ({ "mouseup", "1" });
        EXPECT_TRUE (runMessageLoopUntil ([&] { return seen.ups() == 1; })) << "the release did not arrive";
        // The position is read only once the window has settled, so a late move is not missed.
        EXPECT_TRUE (quillon::test::waitForWindowAtRest (window)) << quillon::test::describeWindow (window);
        return window.getScreenPosition() - start;
    };

    // The press points are inside the header below the title, in the body, and near the close
    // cell's top-left corner; only the first must move the window. The final click ends the modal
    // run.
    ModalDriver<CustomDialogWindow> driver ({
        [&] (CustomDialogWindow& window) { movedByHeader = drag (window, { 100, 45 }); },
        [&] (CustomDialogWindow& window) { movedByBody = drag (window, { 20, 150 }); },
        [&] (CustomDialogWindow& window) { movedByCloseCell = drag (window, { 335, 5 }); },
        click ("secondary") });

    showModernDialog (&host, deleteQuestion());

    EXPECT_EQ (movedByHeader, juce::Point<int> (30, 20));
    EXPECT_EQ (movedByBody, juce::Point<int>());
    EXPECT_EQ (movedByCloseCell, juce::Point<int>());
    EXPECT_FALSE (driver.timedOut());
}
} // namespace
