// Cost of one compressor model: processing per sample (mono, and a stereo pair of
// models as the engine runs them) and loading one model file. Each figure runs beside
// a baseline in the same process, and the ratios are printed after the table.
//
//   LstmBenchmark [--benchmark_filter=...] [--benchmark_repetitions=N]
//
// The model file is QUILLON_BENCH_MODEL if set, else the 40-unit test fixture.

#include "LstmModel.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kBlockSize = 512;
constexpr int kUnits = 40;
constexpr int kGateRows = 4 * kUnits;
const char* const kPerItemCounter = "sec_per_item";

std::string defaultModelPath()
{
    if (const char* fromEnvironment = std::getenv ("QUILLON_BENCH_MODEL"))
        return fromEnvironment;

#ifdef QUILLON_TEST_FIXTURES_DIR
    return std::string (QUILLON_TEST_FIXTURES_DIR) + "/lstm_model_input1.json";
#else
    // bench/ sits beside tests/ in the source tree.
    std::string source = __FILE__;
    return source.substr (0, source.find_last_of ("/\\") + 1) + "../tests/fixtures/lstm_model_input1.json";
#endif
}

const std::string& modelText()
{
    static const std::string text = [] {
        std::ifstream file (defaultModelPath(), std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
    }();
    return text;
}

std::vector<float> makeSignal()
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    std::vector<float> signal (kBlockSize);

    for (int i = 0; i < kBlockSize; ++i)
        signal[static_cast<size_t> (i)] = 0.7f * std::sin (0.031f * static_cast<float> (i)) + noise (rng);

    return signal;
}

// The baseline: the same weights in the file's layout, one plain scalar loop per gate
// row and the standard library's expf and tanhf.
class ScalarLstm
{
public:
    explicit ScalarLstm (const std::string& jsonText)
    {
        const auto file = nlohmann::json::parse (jsonText);
        const auto& stateDict = file.at ("state_dict");
        const auto inputRows = stateDict.at ("rec.weight_ih_l0").get<std::vector<std::vector<float>>>();
        const auto recurrentRows = stateDict.at ("rec.weight_hh_l0").get<std::vector<std::vector<float>>>();
        const auto biasIh = stateDict.at ("rec.bias_ih_l0").get<std::vector<float>>();
        const auto biasHh = stateDict.at ("rec.bias_hh_l0").get<std::vector<float>>();
        const auto denseRow = stateDict.at ("lin.weight").at (0).get<std::vector<float>>();

        for (size_t r = 0; r < kGateRows; ++r)
        {
            inputWeights[r] = inputRows[r][0];
            bias[r] = biasIh[r] + biasHh[r];

            for (size_t k = 0; k < kUnits; ++k)
                recurrentWeights[r][k] = recurrentRows[r][k];
        }

        for (size_t k = 0; k < kUnits; ++k)
            denseWeights[k] = denseRow[k];

        denseBias = stateDict.at ("lin.bias").at (0).get<float>();
    }

    void process (const float* input, float* output, int numSamples)
    {
        for (int s = 0; s < numSamples; ++s)
        {
            const float x = input[s];
            std::array<float, kGateRows> pre;

            for (size_t r = 0; r < kGateRows; ++r)
            {
                float sum = bias[r] + inputWeights[r] * x;

                for (size_t k = 0; k < kUnits; ++k)
                    sum += recurrentWeights[r][k] * hidden[k];

                pre[r] = sum;
            }

            float y = denseBias;

            for (size_t k = 0; k < kUnits; ++k)
            {
                const float inputGate = 1.0f / (1.0f + std::exp (-pre[k]));
                const float forgetGate = 1.0f / (1.0f + std::exp (-pre[kUnits + k]));
                const float candidate = std::tanh (pre[2 * kUnits + k]);
                const float outputGate = 1.0f / (1.0f + std::exp (-pre[3 * kUnits + k]));
                cell[k] = forgetGate * cell[k] + inputGate * candidate;
                hidden[k] = outputGate * std::tanh (cell[k]);
                y += denseWeights[k] * hidden[k];
            }

            output[s] = y + x;
        }
    }

private:
    std::array<float, kGateRows> inputWeights {}, bias {};
    std::array<std::array<float, kUnits>, kGateRows> recurrentWeights {};
    std::array<float, kUnits> denseWeights {}, hidden {}, cell {};
    float denseBias = 0.0f;
};

void setPerItem (benchmark::State& state, int itemsPerIteration)
{
    state.counters[kPerItemCounter] = benchmark::Counter (static_cast<double> (itemsPerIteration),
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
}

bool haveModel (benchmark::State& state)
{
    if (! modelText().empty())
        return true;

    state.SkipWithError (("cannot read model file " + defaultModelPath()).c_str());
    return false;
}

//==============================================================================
void Process_Mono_Model (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    auto model = std::make_unique<LstmModel>();
    model->loadFromJson (modelText());
    const auto input = makeSignal();
    std::vector<float> output (kBlockSize);

    for (auto _ : state)
    {
        model->process (input.data(), output.data(), kBlockSize);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }

    setPerItem (state, kBlockSize);
    state.SetLabel ("per sample");
}

void Process_Mono_ScalarBaseline (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    ScalarLstm model (modelText());
    const auto input = makeSignal();
    std::vector<float> output (kBlockSize);

    for (auto _ : state)
    {
        model.process (input.data(), output.data(), kBlockSize);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }

    setPerItem (state, kBlockSize);
    state.SetLabel ("per sample");
}

// Two models in one heap block, as a processor holds a left and a right model.
void Process_StereoPair_Model (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    auto models = std::make_unique<std::array<LstmModel, 2>>();

    for (auto& model : *models)
        model.loadFromJson (modelText());

    const auto input = makeSignal();
    std::vector<float> left (kBlockSize), right (kBlockSize);

    for (auto _ : state)
    {
        (*models)[0].process (input.data(), left.data(), kBlockSize);
        (*models)[1].process (input.data(), right.data(), kBlockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    setPerItem (state, kBlockSize);
    state.SetLabel ("per stereo frame");
}

void Process_StereoPair_ScalarBaseline (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    auto models = std::make_unique<std::array<ScalarLstm, 2>> (std::array<ScalarLstm, 2> { ScalarLstm (modelText()), ScalarLstm (modelText()) });
    const auto input = makeSignal();
    std::vector<float> left (kBlockSize), right (kBlockSize);

    for (auto _ : state)
    {
        (*models)[0].process (input.data(), left.data(), kBlockSize);
        (*models)[1].process (input.data(), right.data(), kBlockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    setPerItem (state, kBlockSize);
    state.SetLabel ("per stereo frame");
}

void Load_Model (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    const std::string& text = modelText();
    auto model = std::make_unique<LstmModel>();

    for (auto _ : state)
        benchmark::DoNotOptimize (model->loadFromJson (text.data(), text.size()));

    setPerItem (state, 1);
    state.SetLabel ("per file, " + std::to_string (text.size()) + " bytes");
}

// Baseline for loading: parsing the same text without converting anything.
void Load_JsonParseOnlyBaseline (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    const std::string& text = modelText();

    for (auto _ : state)
    {
        auto parsed = nlohmann::json::parse (text);
        benchmark::DoNotOptimize (parsed);
    }

    setPerItem (state, 1);
    state.SetLabel ("per file, " + std::to_string (text.size()) + " bytes");
}
} // namespace

BENCHMARK (Process_Mono_Model);
BENCHMARK (Process_Mono_ScalarBaseline);
BENCHMARK (Process_StereoPair_Model);
BENCHMARK (Process_StereoPair_ScalarBaseline);
BENCHMARK (Load_Model)->Unit (benchmark::kMillisecond);
BENCHMARK (Load_JsonParseOnlyBaseline)->Unit (benchmark::kMillisecond);

namespace
{
// Prints the table as usual, then each figure as a ratio to its baseline.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Plain tabular output: the figures get pasted into notes.
    RatioReporter() : ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const auto counter = run.counters.find (kPerItemCounter);

            // With repetitions, the mean stands for the benchmark.
            const bool representative = run.run_type == Run::RT_Iteration ? run.repetitions <= 1
                                                                          : run.aggregate_name == "mean";
            if (! run.error_occurred && representative && counter != run.counters.end())
                secondsPerItem[run.run_name.function_name] = counter->second.value;
        }
    }

    void printRatios() const
    {
        std::printf ("\nRatios (same run):\n");
        printPair ("process, mono", "Process_Mono_Model", "Process_Mono_ScalarBaseline", 1.0e9, "ns/sample");
        printPair ("process, stereo pair", "Process_StereoPair_Model", "Process_StereoPair_ScalarBaseline", 1.0e9, "ns/frame");
        printPair ("load one file", "Load_Model", "Load_JsonParseOnlyBaseline", 1.0e3, "ms");
    }

private:
    void printPair (const char* what, const std::string& measured, const std::string& baseline, double scale, const char* unit) const
    {
        const auto m = secondsPerItem.find (measured);
        const auto b = secondsPerItem.find (baseline);

        if (m == secondsPerItem.end() || b == secondsPerItem.end())
            return;

        std::printf ("  %-22s %10.2f %s vs baseline %10.2f %s  ->  %.3f x the baseline's time\n",
                     what, m->second * scale, unit, b->second * scale, unit, m->second / b->second);
    }

    std::map<std::string, double> secondsPerItem;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    std::printf ("model file: %s\n", defaultModelPath().c_str());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
