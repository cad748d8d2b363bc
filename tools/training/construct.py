"""Writes the teacher down as an LSTM of 40 units, weight by weight: the shipped model files.

  /usr/bin/python3 tools/training/construct.py [--jobs 8] [--keep] [names...]   (default: all 60)

Units (gate rows i, f, g, o; "memoryless" = input gate open, forget gate shut, so c = g):
  - 2 rectifier units: h = sigma(+-k x) tanh(tanh(m x)); their sum r is a monotone function of |x|.
  - N_LEVEL level units: h_k = tanh(1) sigma(alpha_k (r - rho_k)), soft steps at levels from below the knee
    to TOP_DB; a weighted sum of them is the static gain reduction of the sample (times LAMBDA).
  - 1 smoothing unit: c <- (1 - kappa) c + kappa tanh(target), kappa the attack or the release
    coefficient, chosen by
  - 1 branch unit: h = tanh(1) sigma(beta (target - smoothed)), on while the target is above the
    smoothed reduction (the teacher's attack branch), and
  - 1 delay unit that hands the smoother the target the branch unit compared.
  - 1 unit that cancels the skip connection, and N_GAIN gain units h_v = sigma(beta_v s + b_v) tanh(tanh(a_v x)):
    the dense layer sums them to -tanh(x 10^(-s/20)).
The level and gain units carry no memory, so attack and release are set by the smoothing unit alone,
as the teacher's are; the chain adds four samples of delay.
"""
import math
import os

# The gain fit is a nonlinear least-squares search whose optimum moves with the rounding of the linear
# algebra, and that moves with the number of BLAS threads: one thread, so that the files come out
# byte for byte the same on every run (set before numpy loads its BLAS).
os.environ["OMP_NUM_THREADS"] = os.environ["OPENBLAS_NUM_THREADS"] = "1"

import numpy as np
import scipy.optimize as opt
import torch

import common
import export
import make_data
import measure
import model as M
import teacher

H = M.HIDDEN
ON = 12.0                       # gate pre-activation for open (sigma = 0.999994); -ON shuts
T1 = math.tanh(1.0)
LAMBDA = 0.003                  # smoothing unit state per dB of gain reduction
REC_K, REC_M = 200.0, 1.5       # rectifier: sharpness of the sign gate, input gain
N_LEVEL = 24
TOP_DB = 12.0                   # the input trim can raise full scale by 12 dB; the curve holds up to there
N_GAIN = 40 - 2 - N_LEVEL - 4
CONSTRUCT_VERSION = 2
RIDGE = 1e-7                    # gain fit: ridge on each unit's largest contribution
W_MID, W_HIGH = 1.0, 0.1        # gain fit weights off the programme range: up to full scale, above it
BRANCH_BETA = 5.0 / (0.1 * LAMBDA)   # 5 per 0.1 dB


def sigm(z):
    return 1.0 / (1.0 + np.exp(-z))


def rect(ax):
    """r for |x| = ax (the sum of the two rectifier units)."""
    ax = np.asarray(ax, np.float64)
    t = lambda v: np.tanh(sigm(ON) * np.tanh(REC_M * v))
    return sigm(REC_K * ax) * t(ax) + sigm(-REC_K * ax) * t(-ax)


def gr_db(level_db, p):
    return -teacher.static_gain_db(level_db, p["threshold_db"], p["ratio"], p["knee_db"])


def level_units(p):
    """r centres and sharpness of the level units, and their weights fitted to the static curve."""
    lo = p["threshold_db"] - p["knee_db"] / 2 - 1.0
    hi = TOP_DB + 0.5
    centres = np.linspace(lo, hi, N_LEVEL)
    spacing = centres[1] - centres[0]
    rho = rect(10 ** (centres / 20))
    d = 1e-4
    slope = (rect(10 ** ((centres + d) / 20)) - rect(10 ** ((centres - d) / 20))) / (2 * d)   # dr/dB
    alpha = 4.0 / (spacing * slope)
    L = np.linspace(-60, TOP_DB + 3, 5000)
    r = rect(10 ** (L / 20))
    A = T1 * sigm(alpha[None, :] * (r[:, None] - rho[None, :]))
    target = LAMBDA * gr_db(L, p)
    w = np.where(L > lo - 6, 1.0, 0.3)
    u, *_ = np.linalg.lstsq(A * w[:, None], target * w, rcond=None)
    return rho, alpha, u


def gain_units(p):
    """Fits sum_v W_v sigma(beta_v h_e + b_v) tanh(s1 tanh(a_v x)) + W_c h_c(x) ~ -tanh(x G) - x."""
    smax = gr_db(TOP_DB + 1.0, p) + 0.5
    S = np.linspace(0, smax, 60)
    xmax = 10 ** ((TOP_DB + 1.0) / 20)
    X = np.concatenate([np.geomspace(1e-3, 0.05, 30, endpoint=False), np.linspace(0.05, xmax, 150)])
    he = np.tanh(np.tanh(LAMBDA * S))
    G = 10 ** (-S / 20)
    Y = -np.tanh(X[None, :] * G[:, None]) - X[None, :]            # (S, X)
    # Relative error (dB at the output) where the sample levels occur with that reduction (up to 3 dB above
    # its static level); less elsewhere, least above full scale.
    Ls = np.linspace(-40, TOP_DB + 1, 600)
    amp_at = np.interp(S, gr_db(Ls, p), 10 ** (Ls / 20))
    near = X[None, :] <= np.maximum(amp_at[:, None] * 1.4, 0.2)
    Wt = np.where(near, 1.0, np.where(X[None, :] <= 1.0, W_MID, W_HIGH)) / (X[None, :] * G[:, None])
    s1 = sigm(ON)
    a_c = 0.01
    hc = s1 * np.tanh(s1 * np.tanh(a_c * X))                        # skip-cancelling unit

    def parts(theta):
        a = theta[:N_GAIN]
        beta = theta[N_GAIN:2 * N_GAIN]
        b = theta[2 * N_GAIN:]
        gate = sigm(beta[None, :] * he[:, None] + b[None, :])      # (S, V)
        shape = s1 * np.tanh(s1 * np.tanh(a[None, :] * X[:, None]))  # (X, V)
        return gate, shape

    def solve_w(theta):
        gate, shape = parts(theta)
        F = gate[:, None, :] * shape[None, :, :]                   # (S, X, V)
        F = np.concatenate([F, np.broadcast_to(hc[None, :, None], (len(S), len(X), 1))], axis=2)
        A = (F * Wt[:, :, None]).reshape(-1, N_GAIN + 1)
        # Ridge on each gain unit's contribution (weight times its typical output): without it the fit
        # pays pairs of units that cancel, with dense weights up to 1e8, whose float rounding then
        # shows at the output. The skip-cancelling unit is left free: it must cancel x exactly.
        ridge = np.sqrt(RIDGE * len(A)) * np.max(np.abs(F[:, :, :N_GAIN]), axis=(0, 1))
        R = np.zeros((N_GAIN, N_GAIN + 1))
        R[:, :N_GAIN] = np.diag(ridge)
        w, *_ = np.linalg.lstsq(np.vstack([A, R]), np.concatenate([(Y * Wt).reshape(-1), np.zeros(N_GAIN)]),
                                rcond=None)
        return w, F, R

    def resid(theta):
        w, F, R = solve_w(theta)
        return np.concatenate([((F @ w - Y) * Wt).reshape(-1), R @ w])

    hmax = he[-1]
    theta0 = np.concatenate([np.geomspace(0.02, 0.6, N_GAIN),
                             np.full(N_GAIN, 8.0 / hmax),
                             -8.0 * np.linspace(0.0, 1.0, N_GAIN)])
    # Bounded so that no gate is driven far past saturation, where a unit's output is all rounding.
    lo = np.concatenate([np.full(N_GAIN, -4.0), np.full(N_GAIN, -60.0 / hmax), np.full(N_GAIN, -15.0)])
    res = opt.least_squares(resid, np.clip(theta0, lo, -lo), bounds=(lo, -lo), max_nfev=400)
    w, F, _ = solve_w(res.x)
    err = float(np.max(np.abs((F @ w - Y))))
    return res.x, w, a_c, err, float(np.max(np.abs(w[:N_GAIN]) * np.max(np.abs(F[:, :, :N_GAIN]), axis=(0, 1))))


def build(name):
    """The network for a model name; also the gain fit's largest error and largest unit contribution."""
    p = common.teacher_params(name)
    fs = p["fs"]
    net = M.Net()
    Wih = np.zeros((4 * H, 1))
    Whh = np.zeros((4 * H, H))
    b = np.zeros(4 * H)
    i_, f_, g_, o_ = 0, H, 2 * H, 3 * H

    def memoryless(u):
        b[i_ + u] = ON
        b[f_ + u] = -ON

    # rectifier
    for u, sgn in ((0, 1.0), (1, -1.0)):
        memoryless(u)
        Wih[g_ + u, 0] = sgn * REC_M
        Wih[o_ + u, 0] = sgn * REC_K
    # level units
    rho, alpha, uw = level_units(p)
    lv = list(range(2, 2 + N_LEVEL))
    for k, u in enumerate(lv):
        memoryless(u)
        b[g_ + u] = ON
        Whh[o_ + u, 0] = Whh[o_ + u, 1] = alpha[k]
        b[o_ + u] = -alpha[k] * rho[k]
    E = 2 + N_LEVEL
    Q = E + 1
    D = Q + 1
    C = D + 1
    gv = list(range(C + 1, H))
    assert len(gv) == N_GAIN
    # smoothing unit: c <- f c + i tanh(target), i = kappa, f = 1 - kappa (f pre-activation = -(i's))
    kA = 1 - math.exp(-1.0 / (p["attack_ms"] * 1e-3 * fs))
    kR = 1 - math.exp(-1.0 / (p["release_ms"] * 1e-3 * fs))
    lA, lR = math.log(kA / (1 - kA)), math.log(kR / (1 - kR))
    # the target reaches the smoothing unit through D, one sample later, so that it is the same target
    # the branch unit compared (white noise at fast attack: 70 % ESR when they were a sample apart)
    Whh[g_ + E, D] = 1.0
    b[i_ + E] = lR
    Whh[i_ + E, Q] = (lA - lR) / T1
    b[f_ + E] = -lR
    Whh[f_ + E, Q] = -(lA - lR) / T1
    b[o_ + E] = ON
    # branch unit
    memoryless(Q)
    b[g_ + Q] = ON
    for k, u in enumerate(lv):
        Whh[o_ + Q, u] = BRANCH_BETA * uw[k]
    Whh[o_ + Q, E] = -BRANCH_BETA
    # delayed target: h = tanh(tanh(target))
    memoryless(D)
    for k, u in enumerate(lv):
        Whh[g_ + D, u] = uw[k]
    b[o_ + D] = ON
    # skip-cancelling and gain units
    theta, w, a_c, err, largest = gain_units(p)
    memoryless(C)
    Wih[g_ + C, 0] = a_c
    b[o_ + C] = ON
    for v, u in enumerate(gv):
        memoryless(u)
        Wih[g_ + u, 0] = theta[v]
        Whh[o_ + u, E] = theta[N_GAIN + v]
        b[o_ + u] = theta[2 * N_GAIN + v]
    lin = np.zeros(H)
    lin[gv] = w[:N_GAIN]
    lin[C] = w[N_GAIN]
    with torch.no_grad():
        net.rec.weight_ih_l0.copy_(torch.tensor(Wih, dtype=torch.float32))
        net.rec.weight_hh_l0.copy_(torch.tensor(Whh, dtype=torch.float32))
        net.rec.bias_ih_l0.copy_(torch.tensor(b, dtype=torch.float32))
        net.rec.bias_hh_l0.zero_()
        net.lin.weight.copy_(torch.tensor(lin[None, :], dtype=torch.float32))
        net.lin.bias.zero_()
    return net, err, largest


def construct_file(name):
    """Builds the named model and writes it through the export checks and measurements."""
    torch.set_num_threads(1)
    fam = common.parse(name)["family"]
    fs = common.RATES[fam]
    net, err, largest = build(name)
    val_clips, _ = make_data.load(fam, "val")
    test_clips, _ = make_data.load(fam, "test")
    val = (val_clips, measure.targets_for(val_clips, name), measure.weights_for(val_clips, fs))
    extra = dict(method="constructed", construct_version=CONSTRUCT_VERSION, gain_fit_err=err,
                 largest_gain_contribution=largest)
    ok = export.export_verified(net, name, common.json_path(name), os.path.join(common.METRICS, name + ".json"),
                                val, test_clips, -30.0, extra)
    return name, ok


def main():
    import argparse
    import multiprocessing
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("names", nargs="*", help="model names (default: all 60)")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--keep", action="store_true", help="skip models whose file exists")
    args = ap.parse_args()
    common.ensure_dirs()
    # Each file is measured on the validation and test sets: made once (about 30 s), kept in work/data.
    make_data.build()
    names = args.names or common.all_names()
    if args.keep:
        names = [n for n in names if not os.path.exists(common.json_path(n))]
    with multiprocessing.Pool(args.jobs) as pool:
        results = pool.map(construct_file, names, chunksize=1)
    failed = [n for n, ok in results if not ok]
    print("failed:", failed if failed else "none", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    import sys
    sys.exit(main())
