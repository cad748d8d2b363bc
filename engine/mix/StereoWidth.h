#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// The stereo width stage: first-order crossovers split channels 0 and 1 into a low, a middle and
// a high band; the low and the high band get a width of their own by mid/side scaling and the
// three bands are summed. First-order crossovers do not sum flat, so even at neutral width the
// output is coloured; that colour is part of the sound.
//
// The crossovers are designed once, for 300 Hz and 3 kHz at 44.1 kHz, and never again: at other
// rates they sit at 300 fs / 44100 and 3000 fs / 44100 Hz. Stored sessions depend on it.
//
// The widths glide over half a second's worth of steps, but a block takes one step plus one per
// sample and channel, so a change arrives after roughly a quarter of a second of stereo audio.
// Width targets change only through setWidthTargets; the processor gives them only in blocks in
// which the equaliser runs.
class StereoWidth
{
public:
    static constexpr double designSampleRate = 44100.0;
    static constexpr float lowCrossoverHz = 300.0f;
    static constexpr float highCrossoverHz = 3000.0f;
    static constexpr double smoothingSeconds = 0.5;

    // Designs the eight crossover filters.
    StereoWidth();

    // Restarts both width glides at their targets, clears the outer crossovers (the middle band's
    // filters keep their states) and sizes the three band buffers for the block size.
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    // Clears the outer crossovers and sends both widths to 1.0 within one step, so the next
    // preparation starts them from 1.0.
    void release() noexcept;

    // Widths 0 (mono) to 1 (side doubled); 0.5 leaves a band as it is.
    void setWidthTargets (float lowWidth, float highWidth) noexcept;

    // Processes the block in place; a block of fewer than two channels is left alone and the
    // glides do not move. Allocates nothing.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    float getLowWidth() const noexcept { return smoothedWidthLow.getCurrentValue(); }
    float getHighWidth() const noexcept { return smoothedWidthHigh.getCurrentValue(); }

    // Sets the width of channels 0 and 1 in place: L' = (L + R) / 2 + w (L - R) and
    // R' = (L + R) / 2 - w (L - R), with w limited to [0, 1]. Further channels are not touched.
    static void applyStereoWidth (juce::dsp::AudioBlock<float> block, float width) noexcept;

private:
    static constexpr size_t numWidthChannels = 2;
    using CrossoverPair = std::array<juce::dsp::IIR::Filter<float>, numWidthChannels>;

    void processChunk (juce::dsp::AudioBlock<float> block) noexcept;

    // One filter per channel for each of the four crossover roles.
    CrossoverPair lowBandLowPass;     // 300 Hz low-pass: the low band
    CrossoverPair middleBandLowPass;  // 3 kHz low-pass: the middle band's first filter
    CrossoverPair middleBandHighPass; // 300 Hz high-pass: the middle band's second filter
    CrossoverPair highBandHighPass;   // 3 kHz high-pass: the high band

    juce::SmoothedValue<float> smoothedWidthLow;
    juce::SmoothedValue<float> smoothedWidthHigh;

    juce::AudioBuffer<float> lowBand;
    juce::AudioBuffer<float> middleBand;
    juce::AudioBuffer<float> highBand;
};
