#pragma once

#include <cstddef>
#include <vector>

// RMS of the last per-block levels that fit in a window of whole blocks (about 300 ms for the
// meters). One value is pushed per block; slots not yet written since preparation count as 0.
class RmsWindow
{
public:
    // Sizes the ring to the whole blocks that fit in the window and clears it. A block longer
    // than the window gives no slots: pushes are then ignored and the level reads 0.
    void prepare (float sampleRate, float blockSize, int windowMs);

    void push (float value) noexcept;
    float getRms() const noexcept;

    std::size_t getNumSlots() const noexcept { return squares.size(); }

private:
    std::size_t writeIndex = 0;
    std::vector<float> squares;
};
