// Cost of the whole chain and of making a processor. A plain timing program rather than a Google
// Benchmark suite: every chain figure is paired with the cost of its two networks alone over the
// same audio, measured in alternation so that a machine shared with other work loads both alike.
//
//   ProcessBlockBenchmark [repetitions, default 5] [seconds of audio per measurement, default 1] [only]
//
// With a third argument only the chain configurations whose key (settings/rate/block/ultra, e.g.
// default/48000/512/on or all/44100/64/on) contains it run, and parts 2 and 3 are skipped: for
// profiling one configuration.
//
// 1. processBlock, stereo, at 44.1, 48 and 96 kHz in blocks of 64, 512 and 2048, Ultra off and on,
//    with default parameters and with every stage on. Printed per configuration: the chain's time
//    per block, its real-time factor (seconds of audio per second of CPU), the networks' time for
//    the same blocks (the processor's active pair, at the rate they run, oversampled in Ultra at
//    base rates) and the chain's cost as a multiple of the networks'. Medians of the repetitions;
//    CPU time of this thread.
// 2. Construction: a processor made while no other exists (its models are parsed), one made while
//    another exists (the embedded models are shared), and the path from before the banks shared
//    their weights, rebuilt here: two banks of models holding their weights inline (80 kB each,
//    zeroed) and each file parsed once per bank. That path's construction time is the new time
//    minus the new way of loading the banks plus the old way, all three timed in this run.
// 3. Memory: resident growth per additional processor (constructed and prepared at 48 kHz).
//
// Slots whose model file is not embedded get the 40-unit test fixture in part 1, so the networks
// always do their full work; parts 2 and 3 use the embedded files only.

#include "engine/processor/GuipluginAudioProcessor.h"
#include "tests/TemporaryHome.h"

#include "BinaryData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kChannels = 2;
constexpr double kSettleSeconds = 1.0; // past the fade-in and the half-second glides
constexpr double kHighestOversampledRate = 48000.0;
constexpr int kMemoryInstances = 6;

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

void setParameter (GuipluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::string fixtureText()
{
    std::ifstream file (std::string (QUILLON_TEST_FIXTURES_DIR) + "/lstm_model_input1.json", std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
}

void loadFixtureWhereEmpty (GuipluginAudioProcessor& processor)
{
    LstmModel fixture;
    fixture.loadFromJson (fixtureText());

    std::vector<float> probe (64, 0.25f);
    for (int slot = 0; slot < ModelBankLayout::kShippedModels; ++slot)
    {
        // An empty model passes its input through unchanged.
        auto copy = processor.getLeftModel (slot);
        auto output = probe;
        copy.process (probe.data(), output.data(), static_cast<int> (probe.size()));
        if (output == probe)
        {
            processor.getLeftModel (slot) = fixture;
            processor.getRightModel (slot) = fixture;
        }
    }
}

//==============================================================================
enum class Settings
{
    defaults,
    allStagesOn
};

void applySettings (GuipluginAudioProcessor& processor, Settings settings, bool ultra)
{
    setParameter (processor, "ultraButton", ultra ? 1.0f : 0.0f);
    if (settings == Settings::defaults)
        return;

    // Every switch on and every section doing something audible.
    for (const auto* id : { "DriveButton", "LPHPButton", "EXPButton", "LFButton", "HFButton", "LMButton", "HMButton",
                            "AGButton", "PREPOSTButton" })
        setParameter (processor, id, 1.0f);
    setParameter (processor, "driveKnob", 0.6f);
    setParameter (processor, "hpKnob", 60.0f);
    setParameter (processor, "lpKnob", 15000.0f);
    setParameter (processor, "LFKnob", 4.0f);
    setParameter (processor, "LMKnob", -3.0f);
    setParameter (processor, "HMKnob", 2.5f);
    setParameter (processor, "HFKnob", -5.0f);
    setParameter (processor, "drymixKnob", 70.0f);
    setParameter (processor, "expLKnob", 0.7f);
    setParameter (processor, "expHKnob", 0.3f);
    setParameter (processor, "intrimKnob", 3.0f);
    setParameter (processor, "outtrimKnob", -2.0f);
}

struct Signal
{
    Signal (int blockSize)
        : channels (kChannels, std::vector<float> (static_cast<size_t> (blockSize)))
    {
        for (auto& channel : channels)
            pointers.push_back (channel.data());
    }

    void fill (int blockSize, double sampleRate)
    {
        const double step = 2.0 * 3.141592653589793 * 997.0 / sampleRate;
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = static_cast<float> (0.3 * std::sin (step * static_cast<double> (phase + i)));
            channels[0][static_cast<size_t> (i)] = x;
            channels[1][static_cast<size_t> (i)] = -0.6f * x;
        }
        phase += blockSize;
    }

    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
    long phase = 0;
};

struct ChainFigures
{
    double chainSecondsPerBlock;
    double networksSecondsPerBlock;
};

ChainFigures measureChain (double sampleRate, int blockSize, bool ultra, Settings settings, int repetitions,
                           double secondsPerMeasurement)
{
    auto processor = std::make_unique<GuipluginAudioProcessor>();
    loadFixtureWhereEmpty (*processor);
    applySettings (*processor, settings, ultra);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    Signal signal (blockSize);
    juce::MidiBuffer midi;
    const auto processOneBlock = [&]
    {
        signal.fill (blockSize, sampleRate);
        juce::AudioBuffer<float> buffer (signal.pointers.data(), kChannels, blockSize);
        processor->processBlock (buffer, midi);
    };

    for (int block = 0; block < static_cast<int> (kSettleSeconds * sampleRate / blockSize) + 1; ++block)
        processOneBlock();

    // The networks alone: copies of the active pair (sharing its weights, as the banks do), run
    // the way the processor runs them, at the rate they run at.
    LstmModel left = *processor->getActiveLeftModel();
    LstmModel right = *processor->getActiveRightModel();
    const bool conditioned = left.getInputSize() > 1;
    const int networkSamples = ultra && sampleRate <= kHighestOversampledRate ? 2 * blockSize : blockSize;
    const float drive = processor->getValueTreeState()->getRawParameterValue ("driveKnob")->load();
    Signal networkSignal (networkSamples);
    const auto runNetworksOnce = [&]
    {
        networkSignal.fill (networkSamples, sampleRate);
        auto* l = networkSignal.pointers[0];
        auto* r = networkSignal.pointers[1];
        if (conditioned)
            LstmModel::processConditionedPair (left, right, l, r, drive, l, r, networkSamples);
        else
            LstmModel::processPair (left, right, l, r, l, r, networkSamples);
    };

    const int blocksPerMeasurement = std::max (1, static_cast<int> (secondsPerMeasurement * sampleRate / blockSize));
    std::vector<double> chainTimes, networkTimes;

    for (int repetition = 0; repetition < repetitions; ++repetition)
    {
        const double chainStart = threadSeconds();
        for (int block = 0; block < blocksPerMeasurement; ++block)
            processOneBlock();
        chainTimes.push_back ((threadSeconds() - chainStart) / blocksPerMeasurement);

        const juce::ScopedNoDenormals noDenormals; // as in processBlock
        const double networksStart = threadSeconds();
        for (int block = 0; block < blocksPerMeasurement; ++block)
            runNetworksOnce();
        networkTimes.push_back ((threadSeconds() - networksStart) / blocksPerMeasurement);
    }

    processor->releaseResources();
    return { median (chainTimes), median (networkTimes) };
}

void runChainTable (int repetitions, double secondsPerMeasurement, const std::string& only)
{
    std::printf ("\n1. processBlock, stereo (medians of %d x %.1f s of audio; CPU time)\n", repetitions,
                 secondsPerMeasurement);
    std::printf ("%-9s %8s %6s %6s | %10s %9s | %12s %9s | %14s\n", "settings", "rate", "block", "ultra",
                 "chain us", "chain RTF", "networks us", "nets RTF", "chain/networks");

    for (const auto settings : { Settings::defaults, Settings::allStagesOn })
        for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
            for (const int blockSize : { 64, 512, 2048 })
                for (const bool ultra : { false, true })
                {
                    const auto key = std::string (settings == Settings::defaults ? "default" : "all") + "/"
                                     + std::to_string (static_cast<int> (sampleRate)) + "/"
                                     + std::to_string (blockSize) + "/" + (ultra ? "on" : "off");
                    if (key.find (only) == std::string::npos)
                        continue;

                    const auto figures = measureChain (sampleRate, blockSize, ultra, settings, repetitions,
                                                       secondsPerMeasurement);
                    const double blockSeconds = blockSize / sampleRate;
                    std::printf ("%-9s %8.0f %6d %6s | %10.1f %9.1f | %12.1f %9.1f | %14.3f\n",
                                 settings == Settings::defaults ? "default" : "all on", sampleRate, blockSize,
                                 ultra ? "on" : "off", figures.chainSecondsPerBlock * 1.0e6,
                                 blockSeconds / figures.chainSecondsPerBlock, figures.networksSecondsPerBlock * 1.0e6,
                                 blockSeconds / figures.networksSecondsPerBlock,
                                 figures.chainSecondsPerBlock / figures.networksSecondsPerBlock);
                    std::fflush (stdout);
                }
}

//==============================================================================
// A model as the banks held it before they shared weights: three networks' weights and the
// per-layer work vectors inline, about 80 kB, zeroed on construction.
constexpr int kUnits = 40;
constexpr int kGateRows = 4 * kUnits;

constexpr int inlineLayerFloats (int inputs)
{
    return kGateRows * (inputs + kUnits + 1) + (inputs + kUnits + 1) + 2 * kGateRows + 3 * kUnits;
}

struct InlineModelStorage
{
    static constexpr int kDenseFloats = 1 + 2 * (kUnits + 1);
    static constexpr int kFloats = inlineLayerFloats (1) + inlineLayerFloats (2) + inlineLayerFloats (3) + 3 * kDenseFloats + 4;

    float values[kFloats];
};

using InlineModelBank = std::array<InlineModelStorage, ModelBankLayout::kSlots>;

struct EmbeddedFile
{
    const char* data;
    size_t numBytes;
};

std::vector<EmbeddedFile> embeddedModelFiles()
{
    std::vector<EmbeddedFile> files;
    for (int slot = 0; slot < ModelBankLayout::kShippedModels; ++slot)
    {
        int numBytes = 0;
        const auto name = ModelBankLayout::modelNameForSlot (slot) + "_json";
        if (const char* data = BinaryData::getNamedResource (name.toRawUTF8(), numBytes))
            files.push_back ({ data, static_cast<size_t> (numBytes) });
    }
    return files;
}

// Loading as before: both banks zeroed, every file parsed once per bank and its weights copied in.
double loadBanksTheOldWay (const std::vector<EmbeddedFile>& files)
{
    const double start = threadSeconds();
    auto left = std::make_unique<InlineModelBank>();
    auto right = std::make_unique<InlineModelBank>();
    std::vector<float> converted (InlineModelStorage::kFloats, 0.5f);

    for (auto* bank : { left.get(), right.get() })
        for (size_t slot = 0; slot < files.size(); ++slot)
        {
            LstmModel parsed;
            parsed.loadFromJson (files[slot].data, files[slot].numBytes);
            benchmark::DoNotOptimize (parsed);
            std::memcpy ((*bank)[slot].values, converted.data(), sizeof (InlineModelStorage::values));
        }
    benchmark::DoNotOptimize (left->data());
    benchmark::DoNotOptimize (right->data());
    return threadSeconds() - start;
}

// Loading as now (without the sharing between instances): one parse per file, both banks' models
// copies that share its weights.
double loadBanksTheNewWay (const std::vector<EmbeddedFile>& files)
{
    const double start = threadSeconds();
    auto left = std::make_unique<ModelBank>();
    auto right = std::make_unique<ModelBank>();

    for (size_t slot = 0; slot < files.size(); ++slot)
    {
        (*left)[slot].loadFromJson (files[slot].data, files[slot].numBytes);
        (*right)[slot] = (*left)[slot];
    }
    benchmark::DoNotOptimize (left->data());
    benchmark::DoNotOptimize (right->data());
    return threadSeconds() - start;
}

double constructOne()
{
    const double start = threadSeconds();
    auto processor = std::make_unique<GuipluginAudioProcessor>();
    const double elapsed = threadSeconds() - start;
    processor.reset();
    return elapsed;
}

void runConstruction (int repetitions)
{
    const auto files = embeddedModelFiles();
    std::vector<EmbeddedFile> sixtyFixtures;
    const auto fixture = fixtureText();
    for (int slot = 0; slot < ModelBankLayout::kShippedModels; ++slot)
        sixtyFixtures.push_back ({ fixture.data(), fixture.size() });

    std::vector<double> alone, besideAnother, oldLoad, newLoad, oldLoadSixty, newLoadSixty;
    const int constructionRepetitions = std::max (repetitions, 5) * 4;
    for (int repetition = 0; repetition < constructionRepetitions; ++repetition)
    {
        alone.push_back (constructOne());
        {
            const auto other = std::make_unique<GuipluginAudioProcessor>();
            besideAnother.push_back (constructOne());
        }
        oldLoad.push_back (loadBanksTheOldWay (files));
        newLoad.push_back (loadBanksTheNewWay (files));
        if (repetition < repetitions)
        {
            oldLoadSixty.push_back (loadBanksTheOldWay (sixtyFixtures));
            newLoadSixty.push_back (loadBanksTheNewWay (sixtyFixtures));
        }
    }

    const double newAlone = median (alone);
    const double newBeside = median (besideAnother);
    const double oldConstruction = newAlone - median (newLoad) + median (oldLoad);

    std::printf ("\n2. Construction (%zu embedded model files; medians of %d)\n", files.size(), constructionRepetitions);
    std::printf ("  load both banks, old way (inline, parse per bank)  %8.3f ms\n", median (oldLoad) * 1.0e3);
    std::printf ("  load both banks, new way (parse once, share)       %8.3f ms\n", median (newLoad) * 1.0e3);
    std::printf ("  processor, no other instance alive                 %8.3f ms\n", newAlone * 1.0e3);
    std::printf ("  processor, another instance alive                  %8.3f ms\n", newBeside * 1.0e3);
    std::printf ("  processor, old path (new - new load + old load)    %8.3f ms\n", oldConstruction * 1.0e3);
    std::printf ("  -> construction %.2f x as fast as the old path (%.2f x beside another instance)\n",
                 oldConstruction / newAlone, oldConstruction / newBeside);
    std::printf ("  all 60 slots from the fixture: loading banks old way %.2f ms, new way %.2f ms (%.2f x)\n",
                 median (oldLoadSixty) * 1.0e3, median (newLoadSixty) * 1.0e3, median (oldLoadSixty) / median (newLoadSixty));
    std::printf ("  a bank slot: old %.1f kB (weights inline), new %.2f kB (state; the weights are shared)\n",
                 sizeof (InlineModelStorage) / 1.0e3, sizeof (LstmModel) / 1.0e3);
}

//==============================================================================
double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / 1.0e6;
}

void runMemory()
{
    std::vector<std::unique_ptr<GuipluginAudioProcessor>> instances;
    std::vector<double> resident { residentMegabytes() };

    for (int i = 0; i < kMemoryInstances; ++i)
    {
        instances.push_back (std::make_unique<GuipluginAudioProcessor>());
        instances.back()->setRateAndBufferSizeDetails (48000.0, 512);
        instances.back()->prepareToPlay (48000.0, 512);
        resident.push_back (residentMegabytes());
    }

    std::printf ("\n3. Memory: resident %.1f MB before; after each of %d prepared instances:", resident.front(),
                 kMemoryInstances);
    for (size_t i = 1; i < resident.size(); ++i)
        std::printf (" %.1f", resident[i]);
    std::printf (" MB\n  -> %.2f MB per additional instance (first instance: %.2f MB)\n",
                 (resident.back() - resident[1]) / (kMemoryInstances - 1), resident[1] - resident[0]);

    for (auto& instance : instances)
        instance->releaseResources();
}
} // namespace

int main (int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    const double secondsPerMeasurement = argc > 2 ? std::max (0.01, std::atof (argv[2])) : 1.0;
    const std::string only = argc > 3 ? argv[3] : "";

    const TemporaryHome home ("quillon-bench-home");
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::printf ("ProcessBlockBenchmark: kernels %s, %d repetitions\n", LstmKernels::activeKernels().name, repetitions);
        if (only.empty())
        {
            runMemory();
            runConstruction (repetitions);
        }
        runChainTable (repetitions, secondsPerMeasurement, only);
    }
    return 0;
}
