#pragma once

// The coefficients of the LSTM activations, apart from any vector library so that every
// instruction-set build of the kernels (see LstmKernels.h) spells the same formulas.
namespace LstmActivations
{
// Exponential
constexpr float kExpZeroBelow = -104.0f;  // below this the result is exactly 0
constexpr float kExpInputCap = 88.723f;   // larger arguments overflow to infinity
constexpr float kLog2e = 1.442695f;
constexpr float kLn2High = -0.693359375f; // ln 2 split in two so m * ln 2 subtracts exactly
constexpr float kLn2Low = 0.00021219444f;
constexpr float kExpP2 = 0.49999988f;
constexpr float kExpP3 = 0.16666518f;
constexpr float kExpP4 = 0.041669652f;
constexpr float kExpP5 = 0.008368945f;
constexpr float kExpP6 = 0.0013744964f;

// Tanh
constexpr float kTanhClamp = 7.905311f;   // the rational form reaches its limit here
constexpr float kTanhLinearBelow = 0.0004f; // below this tanh(x) is x to float precision
constexpr float kTanhP1 = 0.0048935246f;
constexpr float kTanhP3 = 0.00063726195f;
constexpr float kTanhP5 = 1.48572235e-05f;
constexpr float kTanhP7 = 5.1222973e-08f;
constexpr float kTanhP9 = -8.604672e-11f;
constexpr float kTanhP11 = 2.000188e-13f;
constexpr float kTanhP13 = -2.7607684e-16f;
constexpr float kTanhQ0 = 0.004893525f;
constexpr float kTanhQ2 = 0.0022684347f;
constexpr float kTanhQ4 = 0.00011853471f;
constexpr float kTanhQ6 = 1.1982584e-06f;
} // namespace LstmActivations
