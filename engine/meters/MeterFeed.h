#pragma once

#include "engine/meters/PeakFollower.h"
#include "engine/meters/RmsWindow.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

// Feeds the meter values the editor reads: the VU reading of the compressor stage and the peak and
// RMS levels of the first two output channels. The values live in the processor, where the editor
// finds them; this writes them, once per block, from the audio thread.
class MeterFeed
{
public:
    MeterFeed (std::atomic<float>& vuValue, std::atomic<float>& peakLevel1, std::atomic<float>& rmsLevel1,
               std::atomic<float>& peakLevel2, std::atomic<float>& rmsLevel2) noexcept;

    // Sizes the RMS windows, re-rates the peak followers (made at the first preparation) and starts
    // the VU reading's ease to rest; only the first preparation starts it below 1. Allocates.
    void prepare (double sampleRate, int maximumBlockSize);

    // The VU reading jumps to rest.
    void release() noexcept;

    // Power off: the VU reading eases to rest and the levels read 0.
    void showBypass() noexcept;

    // The VU curve for this block's input trim, drive and ratio mode.
    void setVuCurve (float inputTrimDb, float drive, bool limitMode) noexcept;

    // The VU reading from the RMS levels going into and coming out of the networks.
    void updateVu (float inputLevel, float outputLevel) noexcept;

    // Peak and RMS levels of channel 0 and of secondChannel (channel 0 again for a mono processor).
    void feedLevels (const juce::AudioBuffer<float>& buffer, int secondChannel) noexcept;

private:
    static constexpr int kMeteredChannels = 2;

    std::atomic<float>& vuValue;
    std::array<std::atomic<float>*, kMeteredChannels> peakLevels;
    std::array<std::atomic<float>*, kMeteredChannels> rmsLevels;

    std::array<std::unique_ptr<PeakFollower>, kMeteredChannels> peakFollowers;
    std::array<RmsWindow, kMeteredChannels> rmsWindows;
    juce::SmoothedValue<float> vuRestSmoother; // the VU reading while the power is off
    float vuExponent = 2.0f;
};
