// One build of the anchor (see RtNeuralAnchor.h); QUILLON_ANCHOR_BUILD names it. The network runs
// as the library's compile-time model runs these two layers: the LSTM layer's forward pass, then
// the dense layer's on the LSTM's outputs.

#include "bench/anchor/RtNeuralAnchor.h"

#include <RTNeural/config.h> // first: it names the library's namespace for the other headers
#include <RTNeural/lstm/lstm_eigen.h>
#include <RTNeural/lstm/lstm_eigen.tpp>
#include <RTNeural/dense/dense_eigen.h>

#include <memory>
#include <new>
#include <vector>

namespace
{
constexpr int kUnits = 40;
constexpr int kGateRows = 4 * kUnits;

struct AnchorModel
{
    RTNeural::LSTMLayerT<float, 1, kUnits> lstm;
    RTNeural::DenseT<float, kUnits, 1> dense;

    float forward (float sample) noexcept
    {
        const Eigen::Matrix<float, 1, 1> input { sample };
        lstm.forward (input);
        dense.forward (lstm.outs);
        return dense.outs (0);
    }
};

#define QUILLON_CONCATENATE2(a, b) a##b
#define QUILLON_CONCATENATE(a, b) QUILLON_CONCATENATE2 (a, b)
#define QUILLON_EXPORT(name) extern "C" __attribute__ ((visibility ("default"))) QUILLON_CONCATENATE (name##_, QUILLON_ANCHOR_BUILD)
} // namespace

QUILLON_EXPORT (void* quillonAnchorCreate) (const float* weightIh, const float* weightHh, const float* bias, const float* dense)
{
    // As the library's loader does: the file's matrices transposed, the two biases summed.
    std::vector<std::vector<float>> w (1, std::vector<float> (kGateRows));
    std::vector<std::vector<float>> u (kUnits, std::vector<float> (kGateRows));
    for (int r = 0; r < kGateRows; ++r)
    {
        w[0][static_cast<size_t> (r)] = weightIh[r];
        for (int k = 0; k < kUnits; ++k)
            u[static_cast<size_t> (k)][static_cast<size_t> (r)] = weightHh[r * kUnits + k];
    }

    auto model = std::make_unique<AnchorModel>();
    model->lstm.setWVals (w);
    model->lstm.setUVals (u);
    model->lstm.setBVals (std::vector<float> (bias, bias + kGateRows));
    model->dense.setWeights (std::vector<std::vector<float>> { std::vector<float> (dense, dense + kUnits) });
    model->dense.setBias (dense + kUnits);
    model->lstm.reset();
    return model.release();
}

QUILLON_EXPORT (void quillonAnchorProcess) (void* model, const float* input, float* output, int numSamples)
{
    auto& anchor = *static_cast<AnchorModel*> (model);
    for (int s = 0; s < numSamples; ++s)
    {
        const float sample = input[s];
        output[s] = anchor.forward (sample) + sample;
    }
}

QUILLON_EXPORT (void quillonAnchorDestroy) (void* model) { delete static_cast<AnchorModel*> (model); }

QUILLON_EXPORT (const char* quillonAnchorInstructionSet)()
{
#if defined(__AVX512F__)
    return "AVX-512";
#elif defined(__AVX2__)
    return "AVX2";
#else
    return "SSE";
#endif
}
