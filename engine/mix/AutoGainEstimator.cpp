/*
 * Sums the per-block mean levels in dB of a dry and a wet buffer. Once blocksPerUpdate blocks have
 * been added, it moves the compensation a fraction of the way towards the difference of the two
 * batch means, then starts a new batch.
 */
#include "engine/mix/AutoGainEstimator.h"

#include <algorithm>
#include <cmath>

float AutoGainEstimator::meanLevelDb (const juce::AudioBuffer<float>& buffer, int channelsToRead,
                                      int channelsToAverage) noexcept
{
    float levelSum = 0.0f;

    for (int channel = 0; channel < channelsToRead; ++channel)
        if (channel < buffer.getNumChannels())
            levelSum += buffer.getRMSLevel (channel, 0, buffer.getNumSamples());

    // Every channel counted in channelsToAverage is in the divisor, even if it was not read. For
    // example, a mono dry buffer with a stereo wet one reads only wet channel 0 and divides by 2,
    // which is 6 dB below that channel's level.
    const float mean = levelSum / static_cast<float> (channelsToAverage);

    // Also catches the 0 / 0 of a buffer without channels.
    if (! (mean > 0.0f))
        return silenceDb;

    return std::max (silenceDb, 20.0f * std::log10 (mean));
}

void AutoGainEstimator::update (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet) noexcept
{
    // The wet buffer is read on the dry buffer's channels but averaged over its own.
    const int dryChannels = dry.getNumChannels();
    dryDbSum += meanLevelDb (dry, dryChannels, dryChannels);
    wetDbSum += meanLevelDb (wet, dryChannels, wet.getNumChannels());
    ++blockCount;

    if (blockCount >= blocksPerUpdate)
    {
        const auto count = static_cast<float> (blocksPerUpdate);
        // For example, with a compensation of 0 and batch means of -20 dB dry and -26 dB wet, the
        // compensation moves by 0.05 * 6 = 0.3 dB.
        compensation = compensation + smoothing * (dryDbSum / count - wetDbSum / count - compensation);
        dryDbSum = 0.0f;
        wetDbSum = 0.0f;
        blockCount = 0;
    }
}
