#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Tracks how much louder or quieter a processed signal is than its input, as a slow average
// of per-block levels in dB. Every 200 blocks the compensation moves 5 % of the way towards the
// mean level difference of those blocks. Nothing resets it: it carries over across preparations.
//
// The processor hands it the processed block as both inputs, so in the plug-in the compensation
// stays at 0 dB whatever the host's buffers are: sessions saved with the plug-in sound that way.
class AutoGainEstimator
{
public:
    static constexpr int blocksPerUpdate = 200;
    static constexpr float smoothing = 0.05f;
    static constexpr float silenceDb = -100.0f;

    // Adds one block's levels of both buffers; updates the compensation every 200th call.
    // Allocates nothing.
    void update (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet) noexcept;

    // The compensation in dB (dry level minus wet level, smoothed).
    float getCompensation() const noexcept { return compensation; }

private:
    // The RMS levels of the buffer's first channelsToRead channels, summed and divided by
    // channelsToAverage, in dB with a -100 dB floor. Channels the buffer lacks count as silent.
    static float meanLevelDb (const juce::AudioBuffer<float>& buffer, int channelsToRead, int channelsToAverage) noexcept;

    float dryDbSum = 0.0f;
    float wetDbSum = 0.0f;
    int blockCount = 0;
    float compensation = 0.0f;
};
