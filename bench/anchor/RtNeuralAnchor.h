#pragma once

// The anchor for LstmBenchmark: the same network as an LstmModel (an LSTM layer of 40 units, a
// dense layer to one output, the skip connection) run by a public inference library's
// compile-time layers. The source is built twice, once per instruction set, each into a shared
// library of its own whose library and linear-algebra code stays hidden inside it; these plain
// functions are all either exports, with the build's name in theirs.

extern "C"
{
// weightIh: 160 input weights; weightHh: 160 rows of 40 recurrent weights; bias: the 160 summed
// biases (all in the model file's gate order); dense: 40 weights, then the bias.
#define QUILLON_DECLARE_ANCHOR(build)                                                                                   \
    void* quillonAnchorCreate_##build (const float* weightIh, const float* weightHh, const float* bias, const float* dense); \
    void quillonAnchorProcess_##build (void* model, const float* input, float* output, int numSamples);                   \
    void quillonAnchorDestroy_##build (void* model);                                                                      \
    const char* quillonAnchorInstructionSet_##build();

QUILLON_DECLARE_ANCHOR (avx2)
QUILLON_DECLARE_ANCHOR (native)
#undef QUILLON_DECLARE_ANCHOR
}
