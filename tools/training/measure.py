"""Measurements of a model against the teacher: ESR on a data set, static curve, step test.

Step test (same for model and teacher): a sine of period P = round(fs/1000) samples (about 1 kHz),
0.5 s at -30 dBFS peak, then 2 s at -6 dBFS (the attack step at 0.5 s), then 6 s at -30 dBFS
(the release step at 2.5 s). Gain track G(t) in dB = 10 log10 of the ratio of the output energy to
the input energy over the trailing window of P samples (one period). G0 = median of G over
0.3-0.5 s, G1 = median over 2.0-2.5 s, G2 = median over 8.0-8.5 s.
Attack time: from the up step to the first sample where G <= G0 + (1 - 1/e)(G1 - G0).
Release time: from the down step to the first sample where G >= G1 + (1 - 1/e)(G2 - G1).
(The one-period window adds up to ~1 ms to both, for model and teacher alike.)
Static curve: the same sine held for 2 s at -40, -39, ... 0 dBFS, each from silence; the gain
20 log10(rms(out)/rms(in)) over the last 0.2 s; the static error is the largest |model - teacher|
difference of that gain over the 41 levels.
"""
import numpy as np
import scipy.ndimage as ndi
import scipy.signal as sig
import torch

import common
import teacher

E1 = 1.0 - np.exp(-1.0)


def period(fs):
    return int(round(fs / 1000.0))


def run_batched(module, clips, max_batch=40):
    """Runs each clip from a zero state through module (a recurrent module or the network: (x, state) ->
    (y, state)), shortest clips batched together; yields (clip index, output (T, features))."""
    order = np.argsort([len(c) for c in clips])
    with torch.no_grad():
        for s in range(0, len(order), max_batch):
            idx = order[s:s + max_batch]
            L = max(len(clips[i]) for i in idx)
            X = np.zeros((len(idx), L), np.float32)
            for j, i in enumerate(idx):
                X[j, :len(clips[i])] = clips[i]
            Xt = torch.from_numpy(X).unsqueeze(-1)
            Ys = []
            state = None
            for c in range(0, L, 8192):  # chunked: the LSTM keeps every step's activations otherwise
                yc, state = module(Xt[:, c:c + 8192], state)
                Ys.append(yc.numpy())
            Y = np.concatenate(Ys, axis=1)
            for j, i in enumerate(idx):
                yield i, Y[j, :len(clips[i])]


def forward_batch(net, clips, max_batch=40):
    """Runs each clip from a zero state; returns the list of outputs."""
    out = [None] * len(clips)
    for i, y in run_batched(net, clips, max_batch):
        out[i] = y[:, 0]
    return out


def esr(outputs, targets):
    e = sum(float(np.sum((o.astype(np.float64) - t) ** 2)) for o, t in zip(outputs, targets))
    p = sum(float(np.sum(np.asarray(t, np.float64) ** 2)) for t in targets)
    return e / p


def step_signal(fs, P=None, hi_db=-6.0, lo_db=-30.0):
    P = P or period(fs)
    n = int(8.5 * fs)
    t = np.arange(n)
    x = np.sin(2 * np.pi * t / P)
    amp = np.full(n, 10 ** (lo_db / 20))
    amp[int(0.5 * fs):int(2.5 * fs)] = 10 ** (hi_db / 20)
    return (x * amp).astype(np.float32)


def gain_track(x, y, P):
    cx = np.concatenate([[0], np.cumsum(np.asarray(x, np.float64) ** 2)])
    cy = np.concatenate([[0], np.cumsum(np.asarray(y, np.float64) ** 2)])
    ex = cx[P:] - cx[:-P]
    ey = cy[P:] - cy[:-P]
    g = 10 * np.log10(np.maximum(ey, 1e-30) / np.maximum(ex, 1e-30))
    return np.concatenate([np.full(P - 1, g[0]), g])  # g[n] covers samples n-P+1..n


def step_times(x, y, fs, P=None):
    P = P or period(fs)
    g = gain_track(x, y, P)
    sl = lambda a, b: g[int(a * fs):int(b * fs)]
    G0, G1, G2 = np.median(sl(0.3, 0.5)), np.median(sl(2.0, 2.5)), np.median(sl(8.0, 8.5))
    up, down = int(0.5 * fs), int(2.5 * fs)
    thr_a = G0 + E1 * (G1 - G0)
    a = np.nonzero(g[up:down] <= thr_a)[0]
    thr_r = G1 + E1 * (G2 - G1)
    r = np.nonzero(g[down:] >= thr_r)[0]
    attack = a[0] / fs if len(a) else float("nan")
    release = r[0] / fs if len(r) else float("nan")
    return dict(attack_ms=attack * 1e3, release_ms=release * 1e3, gr_db=G0 - G1, g_quiet_db=G2)


# Long enough for the gain of the slower networks to settle: some creep for a second or more after the
# attack (S_R2_L_48: 1.07 dB largest error after 0.6 s, 1.35 dB after 2 s, 1.49 dB after 4 s; most
# settle within 2 s), and a shorter hold reported errors the listener would hear later.
STATIC_SECONDS = 2.0


def static_levels():
    return np.arange(-40, 1, 1.0)


def static_signal(fs):
    P = period(fs)
    n = int(STATIC_SECONDS * fs)
    s = np.sin(2 * np.pi * np.arange(n) / P)
    return [(s * 10 ** (L / 20)).astype(np.float32) for L in static_levels()]


def static_gains(xs, ys, fs):
    m = int(0.2 * fs)
    return np.array([20 * np.log10(np.sqrt(np.mean(np.asarray(y[-m:], np.float64) ** 2) /
                                           np.mean(np.asarray(x[-m:], np.float64) ** 2))) for x, y in zip(xs, ys)])


def behaviour(net, name):
    """Step test and static curve of the model and of the teacher."""
    p = common.teacher_params(name)
    fs = p["fs"]
    x = step_signal(fs)
    xs = static_signal(fs)
    outs = forward_batch(net, [x] + xs)
    y_model, ys_model = outs[0], outs[1:]
    y_teacher = teacher.run(x, **p)
    ys_teacher = teacher.run(np.stack(xs), **p)
    sm = step_times(x, y_model, fs)
    st = step_times(x, y_teacher, fs)
    gm = static_gains(xs, ys_model, fs)
    gt = static_gains(xs, ys_teacher, fs)
    with torch.no_grad():
        ysil, _ = net(torch.zeros(1, int(0.5 * fs), 1))
    # sign of the output relative to the input at -20 dBFS (the networks invert the polarity)
    i20 = list(static_levels()).index(-20.0)
    pol = float(np.sign(np.dot(ys_model[i20], xs[i20])))
    return dict(attack_ms=sm["attack_ms"], release_ms=sm["release_ms"], gr_db=sm["gr_db"],
                teacher_attack_ms=st["attack_ms"], teacher_release_ms=st["release_ms"], teacher_gr_db=st["gr_db"],
                static_err_db=float(np.max(np.abs(gm - gt))), static_model_db=gm.tolist(), static_teacher_db=gt.tolist(),
                static_seconds=STATIC_SECONDS,
                silence_peak=float(np.max(np.abs(ysil.numpy()))), polarity=pol)


_teacher_step_cache = {}


def step_only(net, name):
    """Step test of the model only (teacher result cached), for progress logs."""
    p = common.teacher_params(name)
    fs = p["fs"]
    x = step_signal(fs)
    if name not in _teacher_step_cache:
        _teacher_step_cache[name] = step_times(x, teacher.run(x, **p), fs)
    st = _teacher_step_cache[name]
    sm = step_times(x, forward_batch(net, [x])[0], fs)
    return dict(attack_ms=sm["attack_ms"], release_ms=sm["release_ms"], gr_db=sm["gr_db"],
                teacher_release_ms=st["release_ms"], teacher_attack_ms=st["attack_ms"], teacher_gr_db=st["gr_db"])


# Validation release probes (Hz, high dBFS, low dBFS), none of them the reported step test. Releases of
# one model differ with the level they start from (S_R3_C_44: 1.4 times the teacher's from -3 dBFS,
# 0.7 times from -6 and -10 dBFS, at any frequency), so one probe misleads the checkpoint choice.
VALIDATION_RELEASE_PROBES = ((500.0, -3.0, -27.0), (500.0, -10.0, -34.0), (2000.0, -6.0, -24.0), (2000.0, -8.0, -32.0))


def validation_release_ratio(net, name):
    """Release of the model / release of the teacher, the geometric mean over VALIDATION_RELEASE_PROBES;
    used only to choose checkpoints."""
    p = common.teacher_params(name)
    fs = p["fs"]
    periods = [int(round(fs / f)) for f, _, _ in VALIDATION_RELEASE_PROBES]
    xs = [step_signal(fs, P, hi, lo) for P, (_, hi, lo) in zip(periods, VALIDATION_RELEASE_PROBES)]
    key = ("val-release", name)
    if key not in _teacher_step_cache:
        ys = teacher.run(np.stack(xs), **p)
        _teacher_step_cache[key] = [step_times(x, y, fs, P)["release_ms"] for x, y, P in zip(xs, ys, periods)]
    logs = []
    for x, y, P, rt in zip(xs, forward_batch(net, xs), periods, _teacher_step_cache[key]):
        rm = step_times(x, y, fs, P)["release_ms"]
        if not np.isfinite(rm) or rm <= 0:
            rm = 1000.0 / fs
        logs.append(np.log(rm / rt))
    return float(np.exp(np.mean(logs)))


# Validation static probes (Hz) and their length (s). The gain of the slower networks keeps creeping
# after the attack: S_R3_C_48's largest error at 1 kHz was 0.38 dB after 0.4 s, 0.99 dB after 0.6 s and
# 1.4 dB after 1 s (500 Hz and 2 kHz alike), S_R3_C_44's 1.0 dB after 1 s and 1.5 dB after 2 s, so the
# probes hold each level as long as the reported static curve does.
VALIDATION_STATIC_HZ = (500.0, 2000.0)
VALIDATION_STATIC_SECONDS = 2.0


def validation_static_error(net, name):
    """Largest |model - teacher| steady gain in dB over the last 0.2 s on validation probes that differ
    from the reported static curve (sines at VALIDATION_STATIC_HZ, -39.5 .. -0.5 dBFS in 2 dB steps and
    0 dBFS, VALIDATION_STATIC_SECONDS each); used only to choose checkpoints. 0 dBFS is where the remaining
    static error was largest: a refined S_R2_L_48 was within 0.65 dB up to -0.5 dBFS and 1.06 dB off at 0."""
    p = common.teacher_params(name)
    fs = p["fs"]
    n = int(VALIDATION_STATIC_SECONDS * fs)
    xs = []
    for f in VALIDATION_STATIC_HZ:
        s = np.sin(2 * np.pi * np.arange(n) / int(round(fs / f)))
        xs += [(s * 10 ** (L / 20)).astype(np.float32) for L in list(np.arange(-39.5, 0.0, 2.0)) + [0.0]]
    key = ("val-static", name)
    if key not in _teacher_step_cache:
        _teacher_step_cache[key] = static_gains(xs, teacher.run(np.stack(xs), **p), fs)
    gm = static_gains(xs, forward_batch(net, xs), fs)
    return float(np.max(np.abs(gm - _teacher_step_cache[key])))


# Scores over a data set, shared by the export checks, the report and the training loss: ESR; the
# level-normalised ESR, error and target divided by the input's level envelope (floored), so the quiet
# passages in which releases happen count; and, for the training of fast attacks, the ESR after
# pre-emphasis.
ENV_WIN_MS = 10.0               # centred max filter for the level envelope of the level-normalised term
PRE_COEF = 0.85                 # pre-emphasis 1 - PRE_COEF z^-1


def targets_for(seqs, name, group=16):
    """Teacher output for each sequence (grouped by length to save memory and time)."""
    order = np.argsort([len(s) for s in seqs])
    out = [None] * len(seqs)
    for g in range(0, len(order), group):
        idx = order[g:g + group]
        L = max(len(seqs[i]) for i in idx)
        X = np.zeros((len(idx), L))
        for j, i in enumerate(idx):
            X[j, :len(seqs[i])] = seqs[i]
        Y = teacher.run_named(X, name)
        for j, i in enumerate(idx):
            out[i] = Y[j, :len(seqs[i])].astype(np.float32)
    return out


def weights_for(seqs, fs, floor_db=-30.0):
    w = max(1, int(ENV_WIN_MS * 1e-3 * fs))
    floor = 10 ** (floor_db / 20)
    return [(1.0 / np.maximum(ndi.maximum_filter1d(np.abs(s), w), floor)).astype(np.float32) for s in seqs]


def preemph(a):
    return sig.lfilter([1.0, -PRE_COEF], [1.0], a)


def evaluate(net, clips, targets, wts, with_pre=False):
    outs = forward_batch(net, clips)
    e = esr(outs, targets)
    en = esr([o * w for o, w in zip(outs, wts)], [t * w for t, w in zip(targets, wts)])
    if with_pre:
        return e, en, esr([preemph(o) for o in outs], [preemph(t) for t in targets])
    return e, en
