/*
 * Fetches a named embedded resource and decodes it through the image cache; a missing or empty
 * resource yields a null image.
 */
#include "editor/widgets/EmbeddedImage.h"

#include "BinaryData.h"

namespace quillon::ui
{
juce::Image loadEmbeddedImage (const char* resourceName)
{
    int numBytes = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, numBytes);

    if (data == nullptr || numBytes <= 0)
        return {};

    return juce::ImageCache::getFromMemory (data, numBytes);
}
} // namespace quillon::ui
