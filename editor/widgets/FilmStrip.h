#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <limits>

// The arithmetic behind every film-strip widget: from a value to a frame number to the rectangle
// of that frame in a strip of frames stacked top to bottom. Kept free of images and components so
// it can be checked on its own.
namespace quillon::ui::filmstrip
{
// How a knob strip turns its step into the frame it draws.
enum class StepToFrame
{
    same,    // frame s
    plusOne, // frame s + 1: the strip's first frame is never shown
    bipolar  // centre step shows frame 0; below it 0..centre counts outwards to the left, above it frame s
};

struct KnobStrip
{
    int frames;
    int steps;
    StepToFrame rule;
};

// s = ceil (p * steps) of the linear proportion p of value in [minimum, maximum], clamped to
// [0, steps]. A range of zero width (or anything else that gives no finite proportion) is step 0.
inline int stepForValue (double value, double minimum, double maximum, int steps) noexcept
{
    const auto proportion = (value - minimum) / (maximum - minimum);
    const auto step = std::ceil (proportion * steps);

    if (! std::isfinite (step) || step < 0.0)
        return 0;

    return step > steps ? steps : static_cast<int> (step);
}

inline int frameForStep (int step, int steps, StepToFrame rule) noexcept
{
    switch (rule)
    {
        case StepToFrame::plusOne: return step + 1;
        case StepToFrame::bipolar:
        {
            const auto centre = steps / 2;
            return step > centre ? step : centre - step;
        }
        case StepToFrame::same: break;
    }

    return step;
}

inline int frameForValue (const KnobStrip& strip, double value, double minimum, double maximum) noexcept
{
    return frameForStep (stepForValue (value, minimum, maximum, strip.steps), strip.steps, strip.rule);
}

// Frame k of a knob strip starts at row (height * k) / frames and is height / frames rows tall.
inline juce::Rectangle<int> knobFrameArea (int imageWidth, int imageHeight, int frames, int frame) noexcept
{
    const auto top = static_cast<int> (static_cast<std::int64_t> (imageHeight) * frame / frames);
    return { 0, top, imageWidth, imageHeight / frames };
}

// The display strips never show a frame above this one, whatever their frame count: the LED bar
// stops at its 60th row.
constexpr int highestDisplayFrame = 60;

// Frame of a meter strip for a level: trunc (max (0, v) * frames), kept inside the strip and capped
// at highestDisplayFrame. A level that is not finite, or whose product leaves the int range,
// shows frame 0.
inline int displayFrameIndex (float value, std::uint64_t frames) noexcept
{
    if (frames == 0)
        return 0;

    const auto product = (value > 0.0f ? value : 0.0f) * static_cast<float> (frames);

    if (! (product < static_cast<float> (std::numeric_limits<int>::max()))) // also catches NaN
        return 0;

    auto index = static_cast<int> (product);

    if (frames <= static_cast<std::uint64_t> (index))
        index = static_cast<int> (frames - 1);

    return index < highestDisplayFrame ? index : highestDisplayFrame;
}

// Frame k of a display strip starts at k * (height / frames).
inline juce::Rectangle<int> displayFrameArea (int imageWidth, int imageHeight, std::uint64_t frames, int index) noexcept
{
    const auto frameHeight = static_cast<int> (static_cast<std::uint64_t> (imageHeight) / frames);
    return { 0, index * frameHeight, imageWidth, frameHeight };
}
} // namespace quillon::ui::filmstrip
