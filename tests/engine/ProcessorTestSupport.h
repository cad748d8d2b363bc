#pragma once

#include "engine/processor/GuipluginAudioProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Helpers shared by the tests that drive the processor as a host would.
namespace ProcessorTestSupport
{
using Channels = std::vector<std::vector<float>>;

constexpr float kPi = 3.14159265358979f;

inline std::unique_ptr<GuipluginAudioProcessor> makeProcessor()
{
    return std::make_unique<GuipluginAudioProcessor>();
}

// Before preparation: the processor's one mono layout (input and output both mono).
inline void makeMono (GuipluginAudioProcessor& processor)
{
    const auto mono = juce::AudioChannelSet::mono();
    processor.setBusesLayout ({ { mono }, { mono } });
}

inline void setParameter (GuipluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Takes the equaliser out of the chain (all five switches off, so it neither filters nor inverts),
// leaving the compressor stage, the fade and the mix to be compared with a reference.
inline void switchEqualiserOff (GuipluginAudioProcessor& processor)
{
    for (const auto* id : { "LPHPButton", "LFButton", "HFButton", "LMButton", "HMButton" })
        setParameter (processor, id, 0.0f);
}

inline float rawParameter (GuipluginAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState()->getRawParameterValue (id)->load();
}

// As a host does: the rate details first, then the preparation.
inline void prepare (GuipluginAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

inline Channels sine (int numChannels, int numSamples, float amplitude, float frequency, double sampleRate,
                      int startSample = 0)
{
    Channels channels (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (numSamples)));
    for (auto& channel : channels)
        for (int i = 0; i < numSamples; ++i)
            channel[static_cast<size_t> (i)] = amplitude * std::sin (2.0f * kPi * frequency * static_cast<float> (static_cast<double> (startSample + i) / sampleRate));
    return channels;
}

// One block processed in place over memory the test owns, as a host's buffer refers to its own.
inline void processInPlace (GuipluginAudioProcessor& processor, Channels& channels, int start, int numSamples)
{
    std::vector<float*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data() + start);

    juce::AudioBuffer<float> buffer (pointers.data(), static_cast<int> (pointers.size()), numSamples);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// Processes a whole signal block by block and returns the result.
inline Channels processSignal (GuipluginAudioProcessor& processor, Channels signal, int blockSize)
{
    const int length = static_cast<int> (signal.front().size());
    for (int start = 0; start < length; start += blockSize)
        processInPlace (processor, signal, start, std::min (blockSize, length - start));
    return signal;
}

// The signal as the plug-in's latency delays it: silence first, the length kept.
inline Channels delayedBy (Channels signal, int samples)
{
    for (auto& channel : signal)
    {
        const auto shift = std::min (static_cast<size_t> (samples), channel.size());
        channel.insert (channel.begin(), shift, 0.0f);
        channel.resize (channel.size() - shift);
    }
    return signal;
}

inline bool allFinite (const Channels& channels)
{
    for (const auto& channel : channels)
        for (const float sample : channel)
            if (! std::isfinite (sample))
                return false;
    return true;
}

// The meter values the editor reads, as one snapshot.
struct Meters
{
    float vu, peak1, rms1, peak2, rms2;
};

inline Meters readMeters (const GuipluginAudioProcessor& processor)
{
    return { processor.vuValue.load(), processor.peakLevel1.load(), processor.rmsLevel1.load(),
             processor.peakLevel2.load(), processor.rmsLevel2.load() };
}

// Finite, peak and RMS within [0, levelBound], the VU value within [0, 1]. An empty string when sane.
inline std::string meterFault (const Meters& m, float levelBound)
{
    const auto within = [] (float value, float high) { return std::isfinite (value) && value >= 0.0f && value <= high; };
    if (! within (m.vu, 1.0f))
        return "VU value " + std::to_string (m.vu);
    for (const float level : { m.peak1, m.rms1, m.peak2, m.rms2 })
        if (! within (level, levelBound))
            return "level " + std::to_string (level) + " outside [0, " + std::to_string (levelBound) + "]";
    return {};
}

inline std::string readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

inline std::string fixtureText (const std::string& name)
{
    return readFile (std::string (QUILLON_TEST_FIXTURES_DIR) + "/" + name);
}

// The shipped model file of a name such as "S_R3_C_44", empty when it is not in resources/models.
inline std::string shippedModelText (const std::string& name)
{
    return readFile (std::string (QUILLON_RESOURCES_DIR) + "/models/" + name + ".json");
}

// The chain with the networks and the equaliser off, built independently from the framework's parts:
// input trim, drive gain (1), 7 Hz DC high-pass, 20 kHz low-pass, the fully wet mix's output gain
// (which starts from silence after construction and glides in over 0.3 s), output trim. Gains and
// filters are prepared the way the processor prepares its own, so their ramps and states match.
class DriveOffReference
{
public:
    DriveOffReference (double rate, int blockSize, int channels) : sampleRate (rate)
    {
        prepare (blockSize, channels);
    }

    void prepare (int blockSize, int channels)
    {
        const juce::dsp::ProcessSpec processSpec { sampleRate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (channels) };
        setHighPassHz (7.0);
        // Where 20 kHz is not below half the rate the processor's low-pass sits at 0.45 of the rate.
        const double lowPassHz = 20000.0 < 0.5 * sampleRate ? 20000.0 : 0.45 * sampleRate;
        *lowPass.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, lowPassHz);
        highPass.prepare (processSpec);
        lowPass.prepare (processSpec);
        for (auto* gain : { &inputTrim, &drive, &outputTrim })
        {
            gain->prepare (processSpec);
            gain->setRampDurationSeconds (0.1);
        }
        outputGain.prepare (processSpec);
        outputGain.setRampDurationSeconds (0.3);
    }

    void setHighPassHz (double frequency)
    {
        *highPass.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, frequency);
    }

    void process (Channels& channels, int start, int numSamples, float inputTrimDb = 0.0f, float outputTrimDb = 0.0f)
    {
        std::vector<float*> pointers;
        for (auto& channel : channels)
            pointers.push_back (channel.data() + start);

        juce::dsp::AudioBlock<float> block (pointers.data(), pointers.size(), static_cast<size_t> (numSamples));
        const juce::dsp::ProcessContextReplacing<float> context (block);
        inputTrim.setGainLinear (juce::Decibels::decibelsToGain (inputTrimDb));
        drive.setGainLinear (1.0f);
        outputGain.setGainLinear (1.0f);
        outputTrim.setGainLinear (juce::Decibels::decibelsToGain (outputTrimDb));
        inputTrim.process (context);
        drive.process (context);
        highPass.process (context);
        lowPass.process (context);
        outputGain.process (context);
        outputTrim.process (context);
    }

private:
    using Biquad = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    double sampleRate;
    Biquad highPass;
    Biquad lowPass;
    juce::dsp::Gain<float> inputTrim;
    juce::dsp::Gain<float> drive;
    juce::dsp::Gain<float> outputGain;
    juce::dsp::Gain<float> outputTrim;
};
} // namespace ProcessorTestSupport
