"""Least-squares refit of a model's dense output layer, the recurrent layer left as it is.

With the recurrent layer fixed the output is linear in the dense weights, so the best weights for a
given loss are one linear solve. Gradient training weighs the loud transients of the programme
material and stops short of that optimum: fine-tunes of the slower settings left the static curve
1-2.5 dB low between -10 and 0 dBFS, and the refit alone brought S_R2_C_48 from 1.6 % test ESR and
2.0 dB static error to 1.0 % and 0.7 dB. The refit adds steady tones at every level to the training
material and weighs each tone by its level, so the static curve counts beside the transients.
"""
import numpy as np
import torch

import measure
import model as M

# Steady tones, 60 Hz-6 kHz, -42..0 dBFS, each longer than the 2 s static probes: with 1.5 s tones a
# larger tone weight made the 2 s static error of creeping networks worse, not better.
TONES = 240
TONE_SECONDS = 2.5
# Weights of the tones' term beside the programme material's (each term normalised by its own target
# energy) that a refinement tries. S_R3_C_44: 1.0 gave 1.87 % test ESR / 1.06 dB static error, 3.0 gave
# 2.10 % / 0.94 dB: the tones trade a little ESR for the static curve. With 1.5 s tones and a 1 s static
# probe the largest weight won for S_R3_C_44 (1.27 dB validation static error as trained, 1.05 dB at 8),
# so the range goes further. F_R1_L_44's validation static error was still falling at 32 (1.35 dB at 2,
# 1.02 at 16) at 2.9 % validation ESR, hence up to 128; every fourth weight only, each candidate costs a
# validation pass.
TONE_WEIGHTS = (2.0, 8.0, 32.0, 128.0)
RIDGE = 1e-6           # relative Tikhonov term: keeps the solve well posed when units are nearly collinear
ROW_STRIDE = 3         # every third sample enters the normal equations (neighbours add little)
CLIP_STRIDE = 2        # callers pass every second training sequence: 41 unknowns need far fewer rows


def tone_clips(fs, n=TONES, seed=11):
    rng = np.random.default_rng(seed)
    t = np.arange(int(TONE_SECONDS * fs)) / fs
    out = []
    for k in range(n):
        level = -42.0 + 42.0 * (k + rng.uniform()) / n
        f = np.exp(rng.uniform(np.log(60.0), np.log(6000.0)))
        x = np.sin(2 * np.pi * f * t + rng.uniform(0, 2 * np.pi)) * 10 ** (level / 20)
        x[: int(rng.uniform(0.02, 0.1) * fs)] = 0.0
        out.append(x.astype(np.float32))
    return out


def tone_weights(tone_targets):
    """Each tone weighed by the inverse of its teacher output level once settled (the second half), so that
    an error counts as its error in dB and every level of the static curve counts alike. Weighed by the
    input level instead, the loudest tones (up to 17 dB of gain reduction) counted up to 50 times less in
    squared error than their error in dB deserves, and the refitted static curves were furthest off at
    0 dBFS (F_R1_L_44 and F_R2_C_44: 1.1 dB there, under 0.6 dB from -38 to -2 dBFS). Measured on
    F_R1_L_44: best static error 1.10 dB before, 1.06 dB after; the rest is in the recurrent layer."""
    return [np.full(len(t), 1.0 / (np.max(np.abs(t[len(t) // 2:])) + 1e-9), np.float32) for t in tone_targets]


def hidden_states(net, clips, max_batch=24):
    """Yields (clip index, hidden states (T, H)) for each clip, run from a zero state."""
    return measure.run_batched(net.rec, clips, max_batch)


def accumulate(net, clips, targets, weightings, A, b):
    """For each (scale, row weights or None) adds scale * sum_t w_t^2 [h_t 1]^T [h_t 1] to A and the matching
    right-hand side to b, for the residual (target - input) that the dense layer has to produce."""
    for i, H in hidden_states(net, clips):
        rows = slice(0, len(clips[i]), ROW_STRIDE)
        F = np.concatenate([H[rows], np.ones((H[rows].shape[0], 1), np.float32)], axis=1).astype(np.float64)
        r = (targets[i][rows] - clips[i][rows]).astype(np.float64)
        for scale, row_weights in weightings:
            w = np.ones(F.shape[0]) if row_weights is None else row_weights[i][rows].astype(np.float64)
            Fw = F * w[:, None]
            A += scale * Fw.T @ Fw
            b += scale * Fw.T @ (r * w)


def energy(targets, weights=None):
    if weights is None:
        return sum(float(np.sum(t.astype(np.float64) ** 2)) for t in targets)
    return sum(float(np.sum((t.astype(np.float64) * w) ** 2)) for t, w in zip(targets, weights))


def normal_equations(net, clips, targets, norm_weights, norm_weight, tones, tone_targets):
    """The two terms of the refit's normal equations for net's hidden states: the programme material's
    (ESR + norm_weight * level-normalised ESR on clips) and the steady tones' (level-normalised ESR).
    norm_weights: per-sample weights of the level-normalised term, as training uses them."""
    tone_w = tone_weights(tone_targets)
    n = M.HIDDEN + 1
    A_prog, b_prog, A_tone, b_tone = np.zeros((n, n)), np.zeros(n), np.zeros((n, n)), np.zeros(n)
    accumulate(net, clips, targets, [(1.0 / energy(targets), None),
                                     (norm_weight / energy(targets, norm_weights), norm_weights)], A_prog, b_prog)
    accumulate(net, tones, tone_targets, [(1.0 / energy(tone_targets, tone_w), tone_w)], A_tone, b_tone)
    return A_prog, b_prog, A_tone, b_tone


def set_dense(net, terms, tone_weight):
    """Sets net's dense layer to the minimiser of programme term + tone_weight * tone term."""
    A_prog, b_prog, A_tone, b_tone = terms
    A, b = A_prog + tone_weight * A_tone, b_prog + tone_weight * b_tone
    n = A.shape[0]
    A = A + RIDGE * np.trace(A) / n * np.eye(n)
    sol = np.linalg.solve(A, b)
    with torch.no_grad():
        net.lin.weight[0] = torch.from_numpy(sol[:-1].astype(np.float32))
        net.lin.bias[0] = float(sol[-1])
    return net
