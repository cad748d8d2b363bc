#pragma once

#include "engine/equaliser/Equaliser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The block's parameters, read once at the top of the block so the whole block uses one set of
// values. Switches are true when the parameter's raw value is not 0; levels in dB are named so.
// The defaults are the parameters' own.
struct BlockParameters
{
    bool powerOn = true;         // powerButton
    bool driveOn = true;         // DriveButton
    bool ultra = false;          // ultraButton: the networks run oversampled
    bool limitMode = false;      // TYPEButton: the limit models instead of the compress models
    bool slowAttack = true;      // ATKButton: the slow-attack models instead of the fast-attack ones
    bool driveStageFirst = true; // PREPOSTButton: the drive stage ahead of the equaliser
    bool autoGainOn = true;      // AGButton
    bool widthOn = false;        // EXPButton

    float inputTrimDb = 0.0f;     // intrimKnob
    float drive = 0.1496f;        // driveKnob
    float driveType = 2.0f;       // driveTypeKnob, the raw stepped value
    float outputTrimDb = 0.0f;    // outtrimKnob
    float dryMixPercent = 100.0f; // drymixKnob
    float outputLevel = 1.0f;     // outPKnob, linear
    float lowBandWidth = 0.5f;    // expLKnob
    float highBandWidth = 0.5f;   // expHKnob

    EqualiserSettings equaliser; // its driveOn is the one above
};

// The value-tree state's own atomics, looked up once so the audio thread never searches.
class BlockParameterReader
{
public:
    explicit BlockParameterReader (juce::AudioProcessorValueTreeState& state);

    // One load of every parameter the chain uses. Allocates nothing.
    BlockParameters read() const noexcept;

private:
    std::atomic<float>* outtrimKnob = nullptr;
    std::atomic<float>* intrimKnob = nullptr;
    std::atomic<float>* drymixKnob = nullptr;
    std::atomic<float>* driveKnob = nullptr;
    std::atomic<float>* driveTypeKnob = nullptr;
    std::atomic<float>* lpKnob = nullptr;
    std::atomic<float>* hpKnob = nullptr;
    std::atomic<float>* LFKnob = nullptr;
    std::atomic<float>* HFKnob = nullptr;
    std::atomic<float>* LFFreqKnob = nullptr;
    std::atomic<float>* HFFreqKnob = nullptr;
    std::atomic<float>* LMFreqKnob = nullptr;
    std::atomic<float>* HMFreqKnob = nullptr;
    // The bandwidth knobs: the equaliser's Qs are fixed and nothing reads these; kept on purpose.
    std::atomic<float>* HMQKnob = nullptr;
    std::atomic<float>* LMQKnob = nullptr;
    std::atomic<float>* LMKnob = nullptr;
    std::atomic<float>* HMKnob = nullptr;
    std::atomic<float>* powerButton = nullptr;
    std::atomic<float>* ultraButton = nullptr;
    std::atomic<float>* DriveButton = nullptr;
    std::atomic<float>* LPHPButton = nullptr;
    std::atomic<float>* EXPButton = nullptr;
    std::atomic<float>* LFButton = nullptr;
    std::atomic<float>* HFButton = nullptr;
    std::atomic<float>* LMButton = nullptr;
    std::atomic<float>* HMButton = nullptr;
    std::atomic<float>* expLKnob = nullptr;
    std::atomic<float>* expHKnob = nullptr;
    std::atomic<float>* TYPEButton = nullptr;
    std::atomic<float>* ATKButton = nullptr;
    std::atomic<float>* AGButton = nullptr;
    std::atomic<float>* PREPOSTButton = nullptr;
    std::atomic<float>* outPKnob = nullptr;
};
