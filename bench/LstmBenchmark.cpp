// Cost of one compressor model against an anchor: the same weights run by a public inference
// library's compile-time LSTM (Eigen back end), built twice beside the plug-in's code: -O3 -mavx2
// -mfma and -O3 -march=native (bench/anchor/, headers in bench/third_party/RTNeural/).
//
//   LstmBenchmark [rounds, default 41] [blocks per measurement, default 10]
//
// Every candidate runs 512-sample blocks of one signal, mono (one model) and stereo (the plug-in:
// LstmModel::processPair on a model and its copy; the anchor: two models one after the other).
// The candidates take turns within each round, the turn order rotating from round to round, so a
// machine shared with other work loads them alike; the figures are medians over the rounds, in
// this thread's CPU time, and the ratios are taken between medians of this one run. Flush-to-zero
// and denormals-are-zero are on, as in processBlock. Before timing, every candidate's output is
// compared with the others'.
//
// The model file is resources/models/S_R3_C_48.json unless QUILLON_BENCH_MODEL names another.

#include "bench/anchor/RtNeuralAnchor.h"
#include "engine/lstm/LstmKernels.h"
#include "engine/lstm/LstmModel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kBlockSize = 512;
constexpr int kUnits = 40;
constexpr int kGateRows = 4 * kUnits;
constexpr int kAgreementSamples = 48000;

std::string modelPath()
{
    if (const char* fromEnvironment = std::getenv ("QUILLON_BENCH_MODEL"))
        return fromEnvironment;
    return std::string (QUILLON_RESOURCES_DIR) + "/models/S_R3_C_48.json";
}

// A tone with noise, at levels where the model compresses.
std::vector<float> makeSignal (int length)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    std::vector<float> signal (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        signal[static_cast<size_t> (i)] = 0.7f * std::sin (0.031f * static_cast<float> (i)) + noise (rng);
    return signal;
}

struct AnchorFunctions
{
    const char* name;
    void* (*create) (const float*, const float*, const float*, const float*);
    void (*process) (void*, const float*, float*, int);
    void (*destroy) (void*);
    const char* (*instructionSet)();
};

const AnchorFunctions kAnchors[] = {
    { "anchor -O3 -mavx2 -mfma", quillonAnchorCreate_avx2, quillonAnchorProcess_avx2, quillonAnchorDestroy_avx2,
      quillonAnchorInstructionSet_avx2 },
    { "anchor -O3 -march=native", quillonAnchorCreate_native, quillonAnchorProcess_native, quillonAnchorDestroy_native,
      quillonAnchorInstructionSet_native },
};

// One model of the anchor, loaded from the model file's arrays.
class AnchorModel
{
public:
    AnchorModel (const AnchorFunctions& functions, const nlohmann::json& file) : f (functions)
    {
        const auto& stateDict = file.at ("state_dict");
        const auto ih = stateDict.at ("rec.weight_ih_l0").get<std::vector<std::vector<float>>>();
        const auto hh = stateDict.at ("rec.weight_hh_l0").get<std::vector<std::vector<float>>>();
        const auto biasIh = stateDict.at ("rec.bias_ih_l0").get<std::vector<float>>();
        const auto biasHh = stateDict.at ("rec.bias_hh_l0").get<std::vector<float>>();
        std::vector<float> weightIh (kGateRows), weightHh (kGateRows * kUnits), bias (kGateRows), dense (kUnits + 1);
        for (size_t r = 0; r < kGateRows; ++r)
        {
            weightIh[r] = ih[r][0];
            bias[r] = biasIh[r] + biasHh[r];
            for (size_t k = 0; k < kUnits; ++k)
                weightHh[r * kUnits + k] = hh[r][k];
        }
        const auto denseRow = stateDict.at ("lin.weight").at (0).get<std::vector<float>>();
        std::copy (denseRow.begin(), denseRow.begin() + kUnits, dense.begin());
        dense[kUnits] = stateDict.at ("lin.bias").at (0).get<float>();
        model = f.create (weightIh.data(), weightHh.data(), bias.data(), dense.data());
    }
    ~AnchorModel() { f.destroy (model); }
    AnchorModel (const AnchorModel&) = delete;
    AnchorModel& operator= (const AnchorModel&) = delete;

    void process (const float* input, float* output, int numSamples) { f.process (model, input, output, numSamples); }

private:
    const AnchorFunctions& f;
    void* model = nullptr;
};

// A candidate processes one block of a channel or a stereo pair; it owns its models and state.
struct Candidate
{
    std::string name;
    bool stereo;
    std::function<void (const float* left, const float* right, float* leftOut, float* rightOut, int numSamples)> process;
    std::vector<double> nanosecondsPerItem;
};

// CPU time of this thread: time the scheduler gives to other work on a busy machine is not counted.
double threadNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return 1.0e9 * static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Our model under one build of the kernels: the build is made active around each call.
std::shared_ptr<std::vector<LstmModel>> loadOurs (const std::string& text)
{
    auto models = std::make_shared<std::vector<LstmModel>> (2);
    (*models)[0].loadFromJson (text);
    (*models)[1] = (*models)[0];
    return models;
}

void addOurs (std::vector<Candidate>& candidates, const std::string& text, const LstmKernels::KernelSet& kernels)
{
    const std::string name = std::string ("ours, ") + kernels.name;
    auto mono = loadOurs (text);
    candidates.push_back ({ name, false, [mono, &kernels] (const float* in, const float*, float* out, float*, int n) {
                               LstmKernels::setActiveKernels (kernels);
                               (*mono)[0].process (in, out, n);
                           }, {} });
    auto pair = loadOurs (text);
    candidates.push_back ({ name, true, [pair, &kernels] (const float* l, const float* r, float* lo, float* ro, int n) {
                               LstmKernels::setActiveKernels (kernels);
                               LstmModel::processPair ((*pair)[0], (*pair)[1], l, r, lo, ro, n);
                           }, {} });
}

void addAnchor (std::vector<Candidate>& candidates, const nlohmann::json& file, const AnchorFunctions& anchor)
{
    auto mono = std::make_shared<AnchorModel> (anchor, file);
    candidates.push_back ({ anchor.name, false, [mono] (const float* in, const float*, float* out, float*, int n) {
                               mono->process (in, out, n);
                           }, {} });
    auto left = std::make_shared<AnchorModel> (anchor, file);
    auto right = std::make_shared<AnchorModel> (anchor, file);
    candidates.push_back ({ anchor.name, true, [left, right] (const float* l, const float* r, float* lo, float* ro, int n) {
                               left->process (l, lo, n);
                               right->process (r, ro, n);
                           }, {} });
}

// Largest difference between each candidate's output and the first candidate's, from fresh models.
void printAgreement (const std::string& text, const nlohmann::json& file, const std::vector<const LstmKernels::KernelSet*>& builds)
{
    const auto input = makeSignal (kAgreementSamples);
    std::vector<float> reference (input.size()), output (input.size());
    {
        auto models = loadOurs (text);
        LstmKernels::setActiveKernels (*builds.front());
        (*models)[0].process (input.data(), reference.data(), kAgreementSamples);
    }

    const auto largestDifference = [&] {
        double largest = 0.0;
        for (size_t i = 0; i < output.size(); ++i)
            largest = std::max (largest, std::abs (static_cast<double> (output[i]) - reference[i]));
        return largest;
    };

    std::printf ("Agreement over %d samples, largest difference from ours (%s):\n", kAgreementSamples, builds.front()->name);
    for (const auto* build : builds)
    {
        auto models = loadOurs (text);
        LstmKernels::setActiveKernels (*build);
        (*models)[0].process (input.data(), output.data(), kAgreementSamples);
        std::printf ("  ours, %-22s %.3g\n", build->name, largestDifference());
    }
    for (const auto& anchor : kAnchors)
    {
        AnchorModel model (anchor, file);
        model.process (input.data(), output.data(), kAgreementSamples);
        std::printf ("  %-28s %.3g   (%s)\n", anchor.name, largestDifference(), anchor.instructionSet());
    }
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 41;
    const int blocksPerMeasurement = argc > 2 ? std::max (1, std::atoi (argv[2])) : 10;

    // The plug-in's floating-point mode: processBlock runs inside this scope.
    const juce::ScopedNoDenormals noDenormals;

    std::ifstream stream (modelPath(), std::ios::binary);
    const std::string text { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
    if (text.empty())
    {
        std::fprintf (stderr, "cannot read model file %s\n", modelPath().c_str());
        return 1;
    }
    const auto file = nlohmann::json::parse (text);

    std::vector<const LstmKernels::KernelSet*> builds { &LstmKernels::kernelsForThisCpu() };
    for (const auto* other : { LstmKernels::avx512KernelsIfSupported(), LstmKernels::avx2KernelsIfSupported(), &LstmKernels::portableKernels() })
        if (other != nullptr && std::find (builds.begin(), builds.end(), other) == builds.end())
            builds.push_back (other);

    std::printf ("LstmBenchmark: model %s, %d-sample blocks, %d rounds of %d blocks per candidate, flush-to-zero on\n"
                 "kernels the CPU gets: %s\n\n",
                 modelPath().c_str(), kBlockSize, rounds, blocksPerMeasurement, LstmKernels::kernelsForThisCpu().name);
    printAgreement (text, file, builds);

    std::vector<Candidate> candidates;
    for (const auto* build : builds)
        addOurs (candidates, text, *build);
    for (const auto& anchor : kAnchors)
        addAnchor (candidates, file, anchor);

    const auto left = makeSignal (kBlockSize);
    std::vector<float> right (left.size()), leftOut (left.size()), rightOut (left.size());
    std::transform (left.begin(), left.end(), right.begin(), [] (float x) { return -0.5f * x; });

    for (int round = 0; round < rounds; ++round)
        for (size_t turn = 0; turn < candidates.size(); ++turn)
        {
            auto& candidate = candidates[(turn + static_cast<size_t> (round)) % candidates.size()];
            const double start = threadNanoseconds();
            for (int block = 0; block < blocksPerMeasurement; ++block)
                candidate.process (left.data(), right.data(), leftOut.data(), rightOut.data(), kBlockSize);
            candidate.nanosecondsPerItem.push_back ((threadNanoseconds() - start) / (blocksPerMeasurement * kBlockSize));
        }
    LstmKernels::setActiveKernels (LstmKernels::kernelsForThisCpu());

    const auto medianOf = [&] (const std::string& name, bool stereo) {
        for (const auto& candidate : candidates)
            if (candidate.name == name && candidate.stereo == stereo)
                return median (candidate.nanosecondsPerItem);
        return 0.0;
    };

    const std::string fastestAnchor = kAnchors[1].name, otherAnchor = kAnchors[0].name;
    std::printf ("\nMedians of %d interleaved rounds (ns per sample mono, per frame stereo); ratio = time / anchor's time\n", rounds);
    std::printf ("| build | mono ns/sample | stereo ns/frame | mono vs native anchor | stereo vs native anchor | mono vs avx2 anchor | stereo vs avx2 anchor |\n");
    std::printf ("|---|---|---|---|---|---|---|\n");
    std::vector<std::string> names;
    for (const auto& candidate : candidates)
        if (std::find (names.begin(), names.end(), candidate.name) == names.end())
            names.push_back (candidate.name);
    for (const auto& name : names)
    {
        const double mono = medianOf (name, false), stereo = medianOf (name, true);
        std::printf ("| %s | %.0f | %.0f | %.3f | %.3f | %.3f | %.3f |\n", name.c_str(), mono, stereo,
                     mono / medianOf (fastestAnchor, false), stereo / medianOf (fastestAnchor, true),
                     mono / medianOf (otherAnchor, false), stereo / medianOf (otherAnchor, true));
    }
    const std::string ours = std::string ("ours, ") + LstmKernels::kernelsForThisCpu().name;
    std::printf ("\nours (%s) pair / mono: %.3f (two single passes would be 2)\n", LstmKernels::kernelsForThisCpu().name,
                 medianOf (ours, true) / medianOf (ours, false));
    return 0;
}
