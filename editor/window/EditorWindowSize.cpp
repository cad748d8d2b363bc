/*
 * Converts the scale stored in the settings file into a window size, sets the resizer's limits,
 * and chooses which settings file holds the scale. Run usableRatio on a value read from the file
 * before passing it to sizeForRatio.
 */
#include "editor/window/EditorWindowSize.h"

#include <cmath>

namespace quillon::ui::windowsize
{
double usableRatio (double storedRatio) noexcept
{
    // A NaN fails every comparison below, so without this check it would be returned unchanged.
    if (std::isnan (storedRatio))
        return kDefaultRatio;

    const double smallestSide = std::min (storedRatio * kDesignWidth, storedRatio * kDesignHeight);
    const double largestSide = std::max (storedRatio * kDesignWidth, storedRatio * kDesignHeight);
    // Example: a ratio of 0.0005 makes the short side 0.55 pixels and returns the minimum ratio,
    // about 0.25; a ratio of 7 makes the long side 8750 and returns 1.0.
    if (smallestSide < 1.0)
        return kMinimumRatio;
    if (largestSide > kLargestShowableSide)
        return kMaximumRatio;
    return storedRatio;
}

juce::Point<int> sizeForRatio (double ratio) noexcept
{
    // Example: the default 0.55 gives 687.5 x 606.1, truncated to 687 x 606.
    return { static_cast<int> (ratio * kDesignWidth), static_cast<int> (kDesignHeight * ratio) };
}

float ratioForWidth (int width) noexcept
{
    return static_cast<float> (width) / static_cast<float> (kDesignWidth);
}

void applyResizeLimits (juce::ComponentBoundsConstrainer& constrainer)
{
    constrainer.setFixedAspectRatio (kAspectRatio);
    // The design size is also the largest size allowed, so the resizer can only make the window
    // smaller.
    constrainer.setSizeLimits (kMinimumWidth, kMinimumHeight, kDesignWidth, kDesignHeight);
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quillon";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    return options;
}

juce::PropertiesFile* settingsFile (juce::ApplicationProperties& properties)
{
#if JUCE_LINUX || JUCE_BSD
    auto* file = properties.getUserSettings();
    if (file != nullptr)
        file->setFallbackPropertySet (nullptr); // the user's own file, not a root-written default
    return file;
#else
    return properties.getCommonSettings (true);
#endif
}
} // namespace quillon::ui::windowsize
