#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The editor's size: the design it scales, the limits of the corner resizer, and the scale kept in
// the settings file between openings.
namespace quillon::ui::windowsize
{
constexpr int kDesignWidth = 1250;
constexpr int kDesignHeight = 1102;
constexpr double kAspectRatio = static_cast<double> (kDesignWidth) / kDesignHeight;
constexpr int kMinimumWidth = 312;
constexpr int kMinimumHeight = 275;
constexpr double kDefaultRatio = 0.55;
constexpr double kMinimumRatio = static_cast<double> (kMinimumWidth) / kDesignWidth;
constexpr double kMaximumRatio = 1.0;

// No display shows a side longer than this (8K screens are 7680 wide), and a window backed by a
// larger image would take gigabytes to paint.
constexpr int kLargestShowableSide = 8192;

// The settings file's one key: window width / design width.
inline constexpr const char* kSizeRatioKey = "sizeRatio";

// The stored ratio as the window will use it. A stored value is used as it is, except one that no
// window could be made from: not a number (the default), not positive or too small to give a
// pixel (the smallest size), or too large to show (the largest size). Such a value comes from a
// damaged or edited file, and a window of 0 x 0 could never be seen or resized again.
double usableRatio (double storedRatio) noexcept;

// Window size for a ratio: both sides truncated toward zero.
juce::Point<int> sizeForRatio (double ratio) noexcept;

// The ratio a window of this width stores: the quotient in float, as it always has been, so a
// reopened window can come back one pixel narrower.
float ratioForWidth (int width) noexcept;

// Fixed aspect ratio and the size limits of the corner resizer.
void applyResizeLimits (juce::ComponentBoundsConstrainer& constrainer);

juce::PropertiesFile::Options settingsOptions();

// The settings file the editor reads and writes. On Linux that is the user's own file: the file
// "common to all users" would be a hidden folder in /var, which only root can write (and which a
// root-run host would then share with every user); elsewhere it is the file common to all users,
// or the user's when that one cannot be saved.
juce::PropertiesFile* settingsFile (juce::ApplicationProperties& properties);
} // namespace quillon::ui::windowsize
