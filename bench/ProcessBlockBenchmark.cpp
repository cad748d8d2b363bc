// Cost of one host block through the compressor stage: 512 stereo samples at 44.1 kHz with the
// networks at the host rate, oversampled (Ultra), and off; and the cost of constructing a processor
// (model banks loaded from the embedded model files).
//
//   ProcessBlockBenchmark [--benchmark_filter=...]
//
// Slots whose model file is not embedded get the 40-unit test fixture, so the networks always do
// their full work.

#include "GuipluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 44100.0;
constexpr int kBlockSize = 512;
constexpr int kChannels = 2;

void setParameter (GuipluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void loadFixtureWhereEmpty (GuipluginAudioProcessor& processor)
{
    std::ifstream file (std::string (QUILLON_TEST_FIXTURES_DIR) + "/lstm_model_input1.json", std::ios::binary);
    LstmModel fixture;
    fixture.loadFromJson (std::string (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>()));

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

void processBlocks (benchmark::State& state, bool driveOn, bool ultra)
{
    auto processor = std::make_unique<GuipluginAudioProcessor>();
    loadFixtureWhereEmpty (*processor);
    setParameter (*processor, "DriveButton", driveOn ? 1.0f : 0.0f);
    setParameter (*processor, "ultraButton", ultra ? 1.0f : 0.0f);
    processor->setRateAndBufferSizeDetails (kSampleRate, kBlockSize);
    processor->prepareToPlay (kSampleRate, kBlockSize);

    std::vector<std::vector<float>> channels (kChannels, std::vector<float> (kBlockSize));
    std::vector<float*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data());
    juce::MidiBuffer midi;

    // Past the switch that follows construction.
    for (int block = 0; block < 16; ++block)
    {
        juce::AudioBuffer<float> buffer (pointers.data(), kChannels, kBlockSize);
        processor->processBlock (buffer, midi);
    }

    int phase = 0;
    for (auto _ : state)
    {
        for (auto& channel : channels)
            for (int i = 0; i < kBlockSize; ++i)
                channel[static_cast<size_t> (i)] = 0.3f * std::sin (0.0627f * static_cast<float> (phase + i));
        phase += kBlockSize;

        juce::AudioBuffer<float> buffer (pointers.data(), kChannels, kBlockSize);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (channels[0].data());
    }
    state.SetItemsProcessed (state.iterations() * kBlockSize);
}

void BM_ProcessBlockNetworks (benchmark::State& state) { processBlocks (state, true, false); }
void BM_ProcessBlockNetworksUltra (benchmark::State& state) { processBlocks (state, true, true); }
void BM_ProcessBlockNetworksOff (benchmark::State& state) { processBlocks (state, false, false); }

void BM_ConstructProcessor (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (std::make_unique<GuipluginAudioProcessor>());
}
} // namespace

BENCHMARK (BM_ProcessBlockNetworks)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockNetworksUltra)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockNetworksOff)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ConstructProcessor)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Every processor writes its "Default" preset under the user's documents: keep that out of the
    // real home.
    std::string home = (std::filesystem::temp_directory_path() / "quillon-bench-home-XXXXXX").string();
    if (mkdtemp (home.data()) == nullptr)
        return 1;
    setenv ("HOME", home.c_str(), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::filesystem::remove_all (home);
    return 0;
}
