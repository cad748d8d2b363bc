#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quillon::ui
{
// Decodes an embedded image through the framework's image cache, so every widget that asks for
// the same resource shares one set of pixels. A resource that is missing or does not decode
// gives a null image, which the widgets treat as "draw nothing".
juce::Image loadEmbeddedImage (const char* resourceName);
} // namespace quillon::ui
