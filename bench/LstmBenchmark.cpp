// Cost of one compressor model: processing per sample (mono, and a stereo pair of
// models as the engine runs them) and loading one model file. Each figure runs beside
// a baseline in the same process, and the ratios are printed after the table.
//
// The baseline for processing is the LSTM step as it was before the kernels of
// LstmKernels.h: Eigen's matrix-vector product and the packet activations, compiled like
// this file (portably), one channel at a time. A plain scalar loop is timed as well.
//
//   LstmBenchmark [--benchmark_filter=...] [--benchmark_repetitions=N]
//
// The model file is QUILLON_BENCH_MODEL if set, else the 40-unit test fixture.

#include "LstmActivations.h"
#include "LstmKernels.h"
#include "LstmModel.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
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

// A slower baseline: the same weights in the file's layout, one plain scalar loop per gate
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

constexpr int kColumns = 1 + kUnits + 1;

// The one-input layer's combined weights, column-major, in the layer's gate order (forget, input,
// output, candidate; the files list input, forget, candidate, output), bias in the last column.
std::vector<float> layerWeights (const nlohmann::json& stateDict)
{
    const auto inputRows = stateDict.at ("rec.weight_ih_l0").get<std::vector<std::vector<float>>>();
    const auto recurrentRows = stateDict.at ("rec.weight_hh_l0").get<std::vector<std::vector<float>>>();
    const auto biasIh = stateDict.at ("rec.bias_ih_l0").get<std::vector<float>>();
    const auto biasHh = stateDict.at ("rec.bias_hh_l0").get<std::vector<float>>();

    std::vector<float> weights (static_cast<size_t> (kGateRows * kColumns));
    const auto at = [&weights] (int row, int column) -> float& { return weights[static_cast<size_t> (column * kGateRows + row)]; };
    constexpr int layerBlockOfFileBlock[] = { 1, 0, 3, 2 };

    for (int fileRow = 0; fileRow < kGateRows; ++fileRow)
    {
        const int row = layerBlockOfFileBlock[fileRow / kUnits] * kUnits + fileRow % kUnits;
        const auto r = static_cast<size_t> (fileRow);
        at (row, 0) = inputRows[r][0];
        for (int k = 0; k < kUnits; ++k)
            at (row, 1 + k) = recurrentRows[r][static_cast<size_t> (k)];
        at (row, kColumns - 1) = biasIh[r] + biasHh[r];
    }

    return weights;
}

// The baseline: the step as LstmLayer ran it before the kernels (Eigen's matrix-vector product,
// then the packet activations), one state at a time, all storage inline as in a model.
class ReferenceLstm
{
public:
    explicit ReferenceLstm (const std::string& jsonText)
    {
        const auto file = nlohmann::json::parse (jsonText);
        const auto& stateDict = file.at ("state_dict");
        weights = Eigen::Map<const decltype (weights)> (layerWeights (stateDict).data());

        const auto denseRow = stateDict.at ("lin.weight").at (0).get<std::vector<float>>();
        for (int k = 0; k < kUnits; ++k)
            denseWeights[k] = denseRow[static_cast<size_t> (k)];
        denseWeights[kUnits] = stateDict.at ("lin.bias").at (0).get<float>();

        extendedInput.setZero();
        extendedInput[kColumns - 1] = 1.0f;
        denseInput.setZero();
        denseInput[kUnits] = 1.0f;
        cell.setZero();
    }

    void process (const float* input, float* output, int numSamples) noexcept
    {
        for (int s = 0; s < numSamples; ++s)
        {
            const float x = input[s];
            extendedInput[0] = x;
            gates.noalias() = weights * extendedInput;

            LstmActivations::sigmoidBlock<3 * kUnits> (gates.data(), activations.data());
            LstmActivations::tanhBlock<kUnits> (gates.data() + 3 * kUnits, candidate.data());
            cell.array() = activations.segment<kUnits> (0).array() * cell.array()
                           + activations.segment<kUnits> (kUnits).array() * candidate.array();
            auto cellTanh = activations.segment<kUnits> (3 * kUnits);
            LstmActivations::tanhBlock<kUnits> (cell.data(), cellTanh.data());
            hidden.array() = activations.segment<kUnits> (2 * kUnits).array() * cellTanh.array();
            extendedInput.segment<kUnits> (1) = hidden;

            denseInput.head<kUnits>() = hidden;
            output[s] = denseWeights.dot (denseInput) + x;
        }
    }

private:
    Eigen::Matrix<float, kGateRows, kColumns, Eigen::ColMajor> weights;
    Eigen::Matrix<float, kColumns, 1> extendedInput;
    Eigen::Matrix<float, kGateRows, 1> gates, activations;
    Eigen::Matrix<float, kUnits, 1> candidate, cell, hidden;
    Eigen::Matrix<float, kUnits + 1, 1> denseWeights, denseInput;
};

// The same weights handed to a kernel set directly: one or two states, the LSTM step only.
struct KernelStates
{
    explicit KernelStates (const std::string& jsonText)
    {
        const auto weightsInFile = layerWeights (nlohmann::json::parse (jsonText).at ("state_dict"));
        std::copy (weightsInFile.begin(), weightsInFile.end(), weights.begin());
        for (auto& input : extendedInputs)
            input[kColumns - 1] = 1.0f;
    }

    alignas (64) std::array<float, kGateRows * kColumns> weights {};
    std::array<std::array<float, kColumns>, 2> extendedInputs {};
    std::array<std::array<float, kUnits>, 2> cells {};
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
template <typename Model>
void processMono (benchmark::State& state, Model& model)
{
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

// Two models in one heap block, as a processor holds a left and a right model; the right
// channel hears the left one's signal inverted, so the two states differ.
template <typename Model, typename ProcessPair>
void processStereoPair (benchmark::State& state, std::array<Model, 2>& models, ProcessPair processPair)
{
    const auto left = makeSignal();
    std::vector<float> right (left.size());
    std::transform (left.begin(), left.end(), right.begin(), [] (float x) { return -0.5f * x; });
    std::vector<float> leftOutput (kBlockSize), rightOutput (kBlockSize);

    for (auto _ : state)
    {
        processPair (models[0], models[1], left.data(), right.data(), leftOutput.data(), rightOutput.data());
        benchmark::DoNotOptimize (leftOutput.data());
        benchmark::DoNotOptimize (rightOutput.data());
        benchmark::ClobberMemory();
    }

    setPerItem (state, kBlockSize);
    state.SetLabel ("per stereo frame");
}

void Process_Mono_Model (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    auto model = std::make_unique<LstmModel>();
    model->loadFromJson (modelText());
    processMono (state, *model);
}

void Process_Mono_Reference (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    auto model = std::make_unique<ReferenceLstm> (modelText());
    processMono (state, *model);
}

void Process_Mono_ScalarBaseline (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    auto model = std::make_unique<ScalarLstm> (modelText());
    processMono (state, *model);
}

// As the processor runs its pair: the right model a copy of the left, both through processPair.
void Process_StereoPair_Model (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    auto models = std::make_unique<std::array<LstmModel, 2>>();
    (*models)[0].loadFromJson (modelText());
    (*models)[1] = (*models)[0];
    processStereoPair (state, *models, [] (LstmModel& l, LstmModel& r, const float* li, const float* ri, float* lo, float* ro)
                       { LstmModel::processPair (l, r, li, ri, lo, ro, kBlockSize); });
}

void Process_StereoPair_Reference (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    auto models = std::make_unique<std::array<ReferenceLstm, 2>> (
        std::array<ReferenceLstm, 2> { ReferenceLstm (modelText()), ReferenceLstm (modelText()) });
    processStereoPair (state, *models, [] (ReferenceLstm& l, ReferenceLstm& r, const float* li, const float* ri, float* lo, float* ro)
                       {
                           l.process (li, lo, kBlockSize);
                           r.process (ri, ro, kBlockSize);
                       });
}

void Process_StereoPair_ScalarBaseline (benchmark::State& state)
{
    if (! haveModel (state))
        return;

    auto models = std::make_unique<std::array<ScalarLstm, 2>> (std::array<ScalarLstm, 2> { ScalarLstm (modelText()), ScalarLstm (modelText()) });
    processStereoPair (state, *models, [] (ScalarLstm& l, ScalarLstm& r, const float* li, const float* ri, float* lo, float* ro)
                       {
                           l.process (li, lo, kBlockSize);
                           r.process (ri, ro, kBlockSize);
                       });
}

// The LSTM step alone, through one kernel build; the dense output layer is left out.
void runKernel (benchmark::State& state, const LstmKernels::KernelSet* kernels, bool pair)
{
    if (! haveModel (state))
        return;

    if (kernels == nullptr)
    {
        state.SkipWithError ("this build of the kernels is not available on this machine");
        return;
    }

    auto states = std::make_unique<KernelStates> (modelText());
    const auto input = makeSignal();
    auto& [first, second] = states->extendedInputs;

    for (auto _ : state)
    {
        for (int s = 0; s < kBlockSize; ++s)
        {
            first[0] = input[static_cast<size_t> (s)];
            second[0] = -0.5f * input[static_cast<size_t> (s)];
            if (pair)
                kernels->stepPair (states->weights.data(), kColumns, first.data(), states->cells[0].data(), second.data(),
                                   states->cells[1].data());
            else
                kernels->step (states->weights.data(), kColumns, first.data(), states->cells[0].data());
        }
        benchmark::DoNotOptimize (states->extendedInputs.data());
        benchmark::ClobberMemory();
    }

    setPerItem (state, kBlockSize);
    state.SetLabel (std::string (pair ? "per stereo frame, " : "per sample, ") + kernels->name);
}

void Kernel_Step_Portable (benchmark::State& state) { runKernel (state, &LstmKernels::portableKernels(), false); }
void Kernel_Step_Avx2 (benchmark::State& state) { runKernel (state, LstmKernels::avx2KernelsIfSupported(), false); }
void Kernel_StepPair_Portable (benchmark::State& state) { runKernel (state, &LstmKernels::portableKernels(), true); }
void Kernel_StepPair_Avx2 (benchmark::State& state) { runKernel (state, LstmKernels::avx2KernelsIfSupported(), true); }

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
BENCHMARK (Process_Mono_Reference);
BENCHMARK (Process_Mono_ScalarBaseline);
BENCHMARK (Process_StereoPair_Model);
BENCHMARK (Process_StereoPair_Reference);
BENCHMARK (Process_StereoPair_ScalarBaseline);
BENCHMARK (Kernel_Step_Portable);
BENCHMARK (Kernel_Step_Avx2);
BENCHMARK (Kernel_StepPair_Portable);
BENCHMARK (Kernel_StepPair_Avx2);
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
        printPair ("process, mono", "Process_Mono_Model", "Process_Mono_Reference", 1.0e9, "ns/sample");
        printPair ("process, stereo pair", "Process_StereoPair_Model", "Process_StereoPair_Reference", 1.0e9, "ns/frame");
        printPair ("step, portable", "Kernel_Step_Portable", "Process_Mono_Reference", 1.0e9, "ns/sample");
        printPair ("step, avx2", "Kernel_Step_Avx2", "Process_Mono_Reference", 1.0e9, "ns/sample");
        printPair ("pair step, portable", "Kernel_StepPair_Portable", "Process_StereoPair_Reference", 1.0e9, "ns/frame");
        printPair ("pair step, avx2", "Kernel_StepPair_Avx2", "Process_StereoPair_Reference", 1.0e9, "ns/frame");
        printPair ("reference, mono", "Process_Mono_Reference", "Process_Mono_ScalarBaseline", 1.0e9, "ns/sample");
        printPair ("load one file", "Load_Model", "Load_JsonParseOnlyBaseline", 1.0e3, "ms");
    }

private:
    void printPair (const char* what, const std::string& measured, const std::string& baseline, double scale, const char* unit) const
    {
        const auto m = secondsPerItem.find (measured);
        const auto b = secondsPerItem.find (baseline);

        if (m == secondsPerItem.end() || b == secondsPerItem.end())
            return;

        std::printf ("  %-22s %10.2f %s vs baseline %10.2f %s  ->  %.3f x the baseline's time (%.2f x as fast)\n",
                     what, m->second * scale, unit, b->second * scale, unit, m->second / b->second, b->second / m->second);
    }

    std::map<std::string, double> secondsPerItem;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    std::printf ("model file: %s\nkernels in use: %s\n", defaultModelPath().c_str(), LstmKernels::activeKernels().name);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
