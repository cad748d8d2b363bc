"""The teacher: the reference compressor the networks are trained to imitate (see README.md).

Per sample n, at sample rate fs:
  level   L[n] = 20 log10(max(|x[n]|, 1e-6))                          (peak level detector, dB)
  static  G(L) = 0                                  when 2 (L - T) < -W
                 (1/R - 1) (L - T + W/2)^2 / (2 W)  when |2 (L - T)| <= W      (soft knee)
                 (1/R - 1) (L - T)                  when 2 (L - T) > W
          gain reduction c[n] = -G(L[n]) >= 0 dB
  smooth  s[n] = aA s[n-1] + (1 - aA) c[n]   when c[n] > s[n-1]   (attack)
                 aR s[n-1] + (1 - aR) c[n]   otherwise            (release)
          aA = exp(-1 / (tA fs)), aR = exp(-1 / (tR fs)), s[-1] = 0
  gain    u[n] = x[n] 10^(-s[n] / 20)
  output  y[n] = -tanh(k u[n]) / k   (gentle saturation, polarity inverted; k = SAT_DRIVE)
"""
import numpy as np

import common


def static_gain_db(level_db, threshold_db, ratio, knee_db):
    """Static gain G (dB, <= 0) for a level in dB."""
    L = np.asarray(level_db, dtype=np.float64)
    over = L - threshold_db
    slope = 1.0 / ratio - 1.0
    g = np.where(2 * over < -knee_db, 0.0,
                 np.where(2 * over > knee_db, slope * over,
                          slope * (over + knee_db / 2) ** 2 / (2 * knee_db)))
    return g


def run(x, fs, threshold_db, ratio, knee_db, attack_ms, release_ms, return_gain=False):
    """Teacher output for x of shape (T,) or (N, T) (clips side by side, each from a silent state)."""
    x = np.asarray(x, dtype=np.float64)
    one = x.ndim == 1
    X = x[None, :] if one else x
    level = 20.0 * np.log10(np.maximum(np.abs(X), common.LEVEL_FLOOR))
    c = -static_gain_db(level, threshold_db, ratio, knee_db)          # (N, T) gain reduction, dB
    aA = np.exp(-1.0 / (attack_ms * 1e-3 * fs))
    aR = np.exp(-1.0 / (release_ms * 1e-3 * fs))
    cT = np.ascontiguousarray(c.T)
    sT = np.empty_like(cT)
    s = np.zeros(cT.shape[1])
    for n in range(cT.shape[0]):
        cn = cT[n]
        s = np.where(cn > s, aA * s + (1 - aA) * cn, aR * s + (1 - aR) * cn)
        sT[n] = s
    gr = sT.T
    u = X * 10.0 ** (-gr / 20.0)
    k = common.SAT_DRIVE
    y = -np.tanh(k * u) / k
    if one:
        y, gr = y[0], gr[0]
    return (y, gr) if return_gain else y


def run_named(x, name, return_gain=False):
    return run(x, **common.teacher_params(name), return_gain=return_gain)
