#pragma once

#include "engine/lstm/LstmActivationConstants.h"

#include <Eigen/Core>

// Packet-wide exponential, sigmoid and tanh for the LSTM layer.
//
// The shipped models were measured with these exact approximations (a range-reduced
// polynomial exponential and a rational tanh), so they are spelled out here rather
// than taken from whatever the installed linear-algebra library ships: its own
// versions differ between releases and the models' outputs would move with them.
// Every multiply and add is a separate rounding (no fused multiply-add) so results
// do not depend on the instruction set the plug-in is compiled for.
namespace LstmActivations
{
// Widest packet that divides the 40-unit gate blocks (4 lanes on SSE and NEON).
using Packet = Eigen::internal::find_best_packet<float, 40>::type;
constexpr int kLanes = Eigen::internal::unpacket_traits<Packet>::size;

inline Packet expPacket (const Packet& x) noexcept
{
    using namespace Eigen::internal;
    const Packet one = pset1<Packet> (1.0f);
    const Packet zeroMask = pcmp_lt (x, pset1<Packet> (kExpZeroBelow));
    const Packet capped = pmin (x, pset1<Packet> (kExpInputCap));

    // x = m ln 2 + r with |r| <= ln 2 / 2
    const Packet m = pfloor (padd (pmul (capped, pset1<Packet> (kLog2e)), pset1<Packet> (0.5f)));
    Packet r = padd (capped, pmul (m, pset1<Packet> (kLn2High)));
    r = padd (r, pmul (m, pset1<Packet> (kLn2Low)));

    // exp(r) = 1 + r + r^2 (p2 + p3 r + p4 r^2 + p5 r^3 + p6 r^4), even and odd terms apart
    const Packet r2 = pmul (r, r);
    Packet even = padd (pmul (r2, pset1<Packet> (kExpP6)), pset1<Packet> (kExpP4));
    const Packet odd = padd (pmul (r2, pset1<Packet> (kExpP5)), pset1<Packet> (kExpP3));
    even = padd (pmul (r2, even), pset1<Packet> (kExpP2));
    Packet y = padd (pmul (r, odd), even);
    y = padd (pmul (r2, y), padd (r, one));

    // pldexp scales by 2^m in four steps, so no intermediate overflows for |m| <= 278
    return pselect (zeroMask, pzero (x), pmax (pldexp (y, m), x));
}

inline Packet sigmoidPacket (const Packet& a) noexcept
{
    using namespace Eigen::internal;
    const Packet one = pset1<Packet> (1.0f);
    return pdiv (one, padd (one, expPacket (pnegate (a))));
}

inline Packet tanhPacket (const Packet& x) noexcept
{
    using namespace Eigen::internal;
    const Packet clamped = pmax (pmin (x, pset1<Packet> (kTanhClamp)), pset1<Packet> (-kTanhClamp));
    const Packet linearMask = pcmp_lt (pabs (x), pset1<Packet> (kTanhLinearBelow));
    const Packet s = pmul (clamped, clamped);

    Packet p = padd (pmul (s, pset1<Packet> (kTanhP13)), pset1<Packet> (kTanhP11));
    p = padd (pmul (s, p), pset1<Packet> (kTanhP9));
    p = padd (pmul (s, p), pset1<Packet> (kTanhP7));
    p = padd (pmul (s, p), pset1<Packet> (kTanhP5));
    p = padd (pmul (s, p), pset1<Packet> (kTanhP3));
    p = padd (pmul (s, p), pset1<Packet> (kTanhP1));
    p = pmul (clamped, p);

    Packet q = padd (pmul (s, pset1<Packet> (kTanhQ6)), pset1<Packet> (kTanhQ4));
    q = padd (pmul (s, q), pset1<Packet> (kTanhQ2));
    q = padd (pmul (s, q), pset1<Packet> (kTanhQ0));

    return pselect (linearMask, x, pdiv (p, q));
}

// Whole blocks; Count must be a multiple of kLanes. In and out may be the same array.
template <int Count>
inline void sigmoidBlock (const float* in, float* out) noexcept
{
    static_assert (Count % kLanes == 0, "block must be whole packets");
    for (int i = 0; i < Count; i += kLanes)
        Eigen::internal::pstoreu (out + i, sigmoidPacket (Eigen::internal::ploadu<Packet> (in + i)));
}

template <int Count>
inline void tanhBlock (const float* in, float* out) noexcept
{
    static_assert (Count % kLanes == 0, "block must be whole packets");
    for (int i = 0; i < Count; i += kLanes)
        Eigen::internal::pstoreu (out + i, tanhPacket (Eigen::internal::ploadu<Packet> (in + i)));
}

// One value through the packet path: the same result as in a block.
inline float exp (float x) noexcept { return Eigen::internal::pfirst (expPacket (Eigen::internal::pset1<Packet> (x))); }
inline float sigmoid (float a) noexcept { return Eigen::internal::pfirst (sigmoidPacket (Eigen::internal::pset1<Packet> (a))); }
inline float tanh (float x) noexcept { return Eigen::internal::pfirst (tanhPacket (Eigen::internal::pset1<Packet> (x))); }
} // namespace LstmActivations
