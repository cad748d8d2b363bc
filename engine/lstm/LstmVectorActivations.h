#pragma once

// Sigmoid and tanh for the vector builds of the LSTM kernels (LstmKernelsAvx2.cpp,
// LstmKernelsAvx512.cpp), written once over a small set of vector operations that each of those
// files supplies for its register width. Only those files include this header, and everything
// in it has internal linkage: each build gets its own copy, compiled with its own instructions,
// and the linker never picks one build's copy for another.
//
// The formulas and the order of every multiply and add are those of the portable build
// (LstmActivations.h), operation for operation and without fused multiply-adds, so every build
// gives the same bits.

#include "engine/lstm/LstmActivationConstants.h"

namespace
{
namespace LstmVector
{
using namespace LstmActivations;

// Ops: V (vector), Mask, set1, add, sub, mul, div, rawMin and rawMax (the instructions, which
// return the second operand when either is NaN), floorOf, negate, absolute, lessThan (a Mask),
// select (mask, ifTrue, ifFalse), scaleByPowerOfTwo (a, m): a * 2^m for integral m in [-150, 128].
//
// The portable build scales by 2^m in four steps (m limited to +-278) so that no intermediate
// overflows. The sigmoid's exponential only scales y in [0.7, 1.5) with m in [-150, 128] (below
// -104 the result is 0 by mask): there both the four steps and the vector builds' two (by 2^(m>>1),
// then by the rest) keep every intermediate a normal float, so each rounds once, the exact product,
// and the bits agree. (A NaN argument gives a NaN-dependent garbage either way.)
template <typename Ops>
struct Activations
{
    using V = typename Ops::V;

    // The linear-algebra library's minimum and maximum take their operands in reverse order (for
    // the standard library's NaN behaviour); so do these, to keep even NaN results the same.
    static inline __attribute__ ((always_inline)) V minimum (V a, V b) noexcept { return Ops::rawMin (b, a); }
    static inline __attribute__ ((always_inline)) V maximum (V a, V b) noexcept { return Ops::rawMax (b, a); }

    static inline __attribute__ ((always_inline)) V exp (V x) noexcept
    {
        const V one = Ops::set1 (1.0f);
        const auto zeroMask = Ops::lessThan (x, Ops::set1 (kExpZeroBelow));
        const V capped = minimum (x, Ops::set1 (kExpInputCap));

        const V m = Ops::floorOf (Ops::add (Ops::mul (capped, Ops::set1 (kLog2e)), Ops::set1 (0.5f)));
        V r = Ops::add (capped, Ops::mul (m, Ops::set1 (kLn2High)));
        r = Ops::add (r, Ops::mul (m, Ops::set1 (kLn2Low)));

        const V r2 = Ops::mul (r, r);
        V even = Ops::add (Ops::mul (r2, Ops::set1 (kExpP6)), Ops::set1 (kExpP4));
        const V odd = Ops::add (Ops::mul (r2, Ops::set1 (kExpP5)), Ops::set1 (kExpP3));
        even = Ops::add (Ops::mul (r2, even), Ops::set1 (kExpP2));
        V y = Ops::add (Ops::mul (r, odd), even);
        y = Ops::add (Ops::mul (r2, y), Ops::add (r, one));

        return Ops::select (zeroMask, Ops::set1 (0.0f), maximum (Ops::scaleByPowerOfTwo (y, m), x));
    }

    static inline __attribute__ ((always_inline)) V sigmoid (V a) noexcept
    {
        const V one = Ops::set1 (1.0f);
        return Ops::div (one, Ops::add (one, exp (Ops::negate (a))));
    }

    static inline __attribute__ ((always_inline)) V tanh (V x) noexcept
    {
        const V clamped = maximum (minimum (x, Ops::set1 (kTanhClamp)), Ops::set1 (-kTanhClamp));
        const auto linear = Ops::lessThan (Ops::absolute (x), Ops::set1 (kTanhLinearBelow));
        const V s = Ops::mul (clamped, clamped);

        V p = Ops::add (Ops::mul (s, Ops::set1 (kTanhP13)), Ops::set1 (kTanhP11));
        p = Ops::add (Ops::mul (s, p), Ops::set1 (kTanhP9));
        p = Ops::add (Ops::mul (s, p), Ops::set1 (kTanhP7));
        p = Ops::add (Ops::mul (s, p), Ops::set1 (kTanhP5));
        p = Ops::add (Ops::mul (s, p), Ops::set1 (kTanhP3));
        p = Ops::add (Ops::mul (s, p), Ops::set1 (kTanhP1));
        p = Ops::mul (clamped, p);

        V q = Ops::add (Ops::mul (s, Ops::set1 (kTanhQ6)), Ops::set1 (kTanhQ4));
        q = Ops::add (Ops::mul (s, q), Ops::set1 (kTanhQ2));
        q = Ops::add (Ops::mul (s, q), Ops::set1 (kTanhQ0));

        return Ops::select (linear, x, Ops::div (p, q));
    }
};
} // namespace LstmVector
} // namespace
