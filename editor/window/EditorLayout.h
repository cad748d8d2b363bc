#pragma once

#include "engine/processor/ParameterIds.h"

#include <array>

// Where every child of the editor window sits in the 1250 x 1102 design, which look it has and
// what its tooltip says. The window walks these tables; a moved knob is a one-line change here.
namespace quillon::ui::layout
{
struct DesignBounds
{
    int x, y, width, height;
};

// The film-strip looks of the knobs, one instance each in the window.
enum class KnobLook
{
    bipolarRing,  // CustomLookAndFeelBI
    reverseRing,  // CustomLookAndFeelREV, given to no knob
    ring,         // CustomLookAndFeelKn
    blackKnob,    // CustomLookAndFeelA
    gainKnob,     // CustomLookAndFeelB
    widthKnob,    // CustomLookAndFeelC
    filterKnob,   // CustomLookAndFeelD
    recoverySlider, // CustomLookAndFeelE
    frequencySelector // CustomLookAndFeelF
};

enum class KnobKind
{
    plain,           // a rotary slider dragged vertically, named after its parameter
    plainHorizontal, // the same, dragged sideways: the five-step recovery selector
    popup            // shows its value in a bubble while held
};

struct KnobSpec
{
    const char* parameterId;
    KnobKind kind;
    const char* componentName; // plain knobs only
    KnobLook look;
    const char* suffix; // pop-up knobs only: after the value in the bubble
    DesignBounds bounds;
    const char* tooltip; // nullptr: none
};

// In the order the window creates them.
inline constexpr std::array<KnobSpec, 20> knobs { {
    { ParameterIds::driveKnob, KnobKind::plain, "driveKnob", KnobLook::blackKnob, "", { 237, 215, 194, 214 }, "Input / Compress" },
    { ParameterIds::outPKnob, KnobKind::plain, "outpKnob", KnobLook::blackKnob, "", { 824, 215, 194, 214 }, "Output" },
    { ParameterIds::expLKnob, KnobKind::plain, "expLKnob", KnobLook::widthKnob, "", { 1035, 879, 119, 129 }, "Low Freq Spatial Width" },
    { ParameterIds::expHKnob, KnobKind::plain, "expHKnob", KnobLook::widthKnob, "", { 1035, 718, 119, 129 }, "High Freq Spatial Width" },
    { ParameterIds::driveTypeKnob, KnobKind::plainHorizontal, "driveTypeKnob", KnobLook::recoverySlider, "", { 470, 497, 324, 109 }, "Recovery Setting" },
    { ParameterIds::LFKnob, KnobKind::popup, "", KnobLook::gainKnob, " dB", { 297, 895, 119, 118 }, "Low Shelf Gain +/- " },
    { ParameterIds::HFKnob, KnobKind::popup, "", KnobLook::gainKnob, " dB", { 834, 895, 119, 118 }, "High Shelf Gain +/- " },
    { ParameterIds::LMKnob, KnobKind::popup, "", KnobLook::gainKnob, " dB", { 480, 895, 105, 103 }, "Low Mid Peak Gain +/- " },
    { ParameterIds::HMKnob, KnobKind::popup, "", KnobLook::gainKnob, " dB", { 668, 895, 105, 103 }, "High Mid Peak Gain +/- " },
    // The two bandwidth knobs lie outside the design, so they are never seen; they stay attached
    // so their parameters load, save and automate like the others.
    { ParameterIds::LMQKnob, KnobKind::plain, "LMQKnob", KnobLook::widthKnob, "", { 1470, 1496, 119, 114 }, nullptr },
    { ParameterIds::HMQKnob, KnobKind::plain, "HMQKnob", KnobLook::widthKnob, "", { 1470, 683, 119, 114 }, nullptr },
    { ParameterIds::LFFreqKnob, KnobKind::plain, "LFFreqKnob", KnobLook::filterKnob, "", { 290, 719, 127, 122 }, "Low Shelf Freq Selector" },
    { ParameterIds::HFFreqKnob, KnobKind::plain, "HFFreqKnob", KnobLook::filterKnob, "", { 815, 719, 127, 122 }, "High Shelf Freq Selector" },
    { ParameterIds::LMFreqKnob, KnobKind::plain, "LMFreqKnob", KnobLook::frequencySelector, "", { 470, 716, 133, 115 }, "Low Mid Freq Selector" },
    { ParameterIds::HMFreqKnob, KnobKind::plain, "HMFreqKnob", KnobLook::frequencySelector, "", { 654, 716, 133, 115 }, "High Mid Freq Selector" },
    { ParameterIds::intrimKnob, KnobKind::popup, "", KnobLook::bipolarRing, " dB", { 911, 28, 50, 50 }, "Input Trim" },
    { ParameterIds::outtrimKnob, KnobKind::popup, "", KnobLook::bipolarRing, " dB", { 983, 28, 50, 50 }, "Output Trim" },
    { ParameterIds::drymixKnob, KnobKind::popup, "", KnobLook::ring, " %", { 1055, 28, 50, 50 }, "Dry / Wet Mix" },
    { ParameterIds::lpKnob, KnobKind::popup, "", KnobLook::filterKnob, " Hz", { 82, 888, 127, 122 }, "Low Pass Filter Freq" },
    { ParameterIds::hpKnob, KnobKind::popup, "", KnobLook::filterKnob, " Hz", { 82, 718, 127, 122 }, "High Pass Filter Freq" },
} };

struct SwitchSpec
{
    const char* parameterId;
    const char* stripImage; // embedded resource: off frame on top, on frame below
    DesignBounds bounds;
    const char* tooltip; // nullptr: none
};

inline constexpr std::array<SwitchSpec, 13> switches { {
    { ParameterIds::ATKButton, "Switch_png", { 258, 502, 156, 93 }, "Attack : Fast | Slow" },
    { ParameterIds::TYPEButton, "Switch_png", { 843, 502, 156, 93 }, "RATIO: Comp | Limit Switch" },
    { ParameterIds::HMButton, "Led_onOff_png", { 689, 660, 55, 46 }, nullptr },
    { ParameterIds::LMButton, "Led_onOff_png", { 508, 660, 55, 46 }, nullptr },
    { ParameterIds::HFButton, "Led_onOff_png", { 859, 660, 55, 46 }, nullptr },
    { ParameterIds::LFButton, "Led_onOff_png", { 326, 660, 55, 46 }, nullptr },
    { ParameterIds::DriveButton, "SwitchOnOff_png", { 77, 444, 100, 87 }, "COMPRESSOR On | Off Switch" },
    { ParameterIds::AGButton, "ultrX_png", { 98, 343, 67, 58 }, "AUTO-GAIN On | Off Switch" },
    { ParameterIds::LPHPButton, "Led_onOff_png", { 123, 660, 55, 46 }, nullptr },
    { ParameterIds::EXPButton, "Led_onOff_png", { 1018, 660, 55, 46 }, nullptr },
    { ParameterIds::ultraButton, "ultrX_png", { 1081, 524, 67, 58 }, "High Quality Mode : Oversampled Model" },
    { ParameterIds::powerButton, "Power_swf_png", { 58, 180, 139, 139 }, "Plugin On | Bypass Switch" },
    { ParameterIds::PREPOSTButton, "prepostswitch_png", { 577, 667, 100, 23 }, "EQ Pre/Post (Comp) Selector" },
} };

// The three captions over the small knobs at the top right.
struct CaptionSpec
{
    const char* text;
    DesignBounds bounds;
};

inline constexpr std::array<CaptionSpec, 3> captions { {
    { "I", { 921, 39, 30, 30 } },
    { "O", { 994, 39, 30, 30 } },
    { "M", { 1067, 39, 28, 30 } },
} };

inline constexpr DesignBounds infoButton { 36, 17, 65, 65 };
inline constexpr DesignBounds presetBar { 180, 24, 430, 60 };
inline constexpr DesignBounds previousButton { 662, 32, 45, 45 };
inline constexpr DesignBounds nextButton { 711, 32, 45, 45 };
inline constexpr DesignBounds saveButton { 777, 32, 45, 45 };
inline constexpr DesignBounds deleteButton { 827, 32, 45, 45 };
inline constexpr DesignBounds firstMeter { 1082, 114, 29, 300 };
inline constexpr DesignBounds secondMeter { 1115, 114, 29, 300 };
inline constexpr DesignBounds vuDisplay { 509, 202, 241, 126 };
inline constexpr int kVuFrames = 60;
} // namespace quillon::ui::layout
