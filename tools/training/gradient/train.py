"""Trains one model, resuming from its checkpoint, and on success writes
resources/models/<name>.json atomically (after a numpy verification) and work/metrics/<name>.json.

  /usr/bin/python3 tools/training/gradient/train.py S_R5_C_44 [--smoke] [--epochs E] [--no-warm]

Exit codes: 0 done (or already done), 3 another process holds this model's lock, 1 failure.
"""
import argparse
import fcntl
import json
import math
import os
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
# The shared modules (common, model, measure, export, make_data, report) are one folder up.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import numpy as np
import torch

import common
import make_data
import measure
import model as M
import refit_output
from common import log
from export import export_verified
from measure import PRE_COEF, evaluate, targets_for, weights_for

torch.set_num_threads(1)

BATCH = 45
STOP_AFTER = float(os.environ.get("QT_STOP_AFTER", "0"))     # experiments: stop after this many epochs
CKPT_EVERY_S = 150
# Checkpoint choice: validation loss + RELEASE_PENALTY * ln(release ratio)^2 on a validation step probe.
# The release of one training run swings widely between checkpoints of about the same ESR, so ESR
# alone picks a release by chance (0.3 to 1.3 times the teacher's in the first runs).
RELEASE_PENALTY = 0.2
# ... + STATIC_PENALTY * (excess of the largest static gain error over STATIC_FREE_DB)^2 on a validation
# static probe: checkpoints of one run differ by up to half a dB at the knee. Free up to 0.75 dB, not
# 0.5: the bar allows 1 dB, test ESR ran 1.4-2 times validation ESR, and with 0.5 the refined
# S_R3_C_44 kept a state at 4.2 % validation ESR (0.55 dB; 5.75 % test ESR) over one at 2.9 % (0.82 dB).
STATIC_PENALTY = 1.0
STATIC_FREE_DB = 0.75
CRITERION = "loss+release4+static2-v7"


def config(name, args):
    p = common.parse(name)
    fam, slow = p["family"], p["recovery"] >= 4
    cfg = dict(name=name, family=fam, fs=p["fs"], slow=slow,
               chunk=1024 if fam == "96" else 512,
               pairs=slow,  # R4/R5 train on two clips back to back (4-8 s) so that long releases are seen
               warm_from=None, time_scale=1.0, epochs=5.0, lr0=1e-3, lr1=1e-4, seed=0, val_per_epoch=3,
               # loss = ESR + norm_weight * level-normalised ESR: it weighs the quiet passages in which releases
               # happen and the low levels of the static curve (with 0.1 the releases came out 0.3-0.6 times the
               # teacher's while plain ESR stayed far below its bar); the level envelope is floored at env_floor_db
               norm_weight=0.5, env_floor_db=-30.0,
               # + pre_weight * ESR of the pre-emphasised (1 - PRE_COEF z^-1) signals, fast attack only: with plain
               # ESR the F models settled on a low-pass compromise (-1 dB at 1 kHz, -5 dB at 15 kHz at -40 dBFS)
               pre_weight=1.0 if p["attack"] == "F" else 0.0,
               # warm starts keep the forget gates of their slow units (see freeze_rows)
               freeze_slow_forget=True)
    for k, env in (("norm_weight", "QT_NORM_WEIGHT"), ("env_floor_db", "QT_ENV_FLOOR_DB"), ("pre_weight", "QT_PRE_WEIGHT")):
        if env in os.environ:  # for experiments only
            cfg[k] = float(os.environ[env])
    if "QT_CHUNK" in os.environ:  # for experiments only
        cfg["chunk"] = int(os.environ["QT_CHUNK"])
    seed = 0
    for ch in name:
        seed = (seed * 131 + ord(ch)) % 1000003
    cfg["seed"] = seed
    if p["attack"] == "F" and fam == "44":
        # cold fast-attack models: a 5-epoch run of F_R2_C_44 was at 2.4 % validation ESR after 60 % of it
        # and at 2.2-2.6 % after that
        cfg["epochs"] = 3.0
    src = common.warm_source(name)
    if src and not args.no_warm:
        ps = common.parse(src)
        rate_scale = p["fs"] / ps["fs"]
        release_scale = common.RELEASE_MS[p["recovery"] - 1] / common.RELEASE_MS[ps["recovery"] - 1]
        cfg.update(rate_scale=rate_scale, release_scale=release_scale,
                   source_release_ms=common.RELEASE_MS[ps["recovery"] - 1], time_scale=rate_scale * release_scale)
        # Warm starts backpropagate through 4 times longer chunks: in a fine-tune of S_R3_C_44 from S_R2_C_44 the
        # release fell more slowly with 2048 samples (0.6-0.85 of the teacher's in the first epoch, 0.5 by the end
        # of 2.5) than with 512 (0.4 within the first epoch), at a similar val ESR (1.1-1.3 % at the end).
        cfg["chunk"] *= 4
        if fam == "44":   # another setting of the same rate: release, attack or curve must move, so a larger step size
            cfg.update(warm_from=src, epochs=2.5, lr0=5e-4, lr1=5e-5)
        else:             # other rate: starts close to its target (e.g. S_R1_C_96 at 0.3 % val ESR), fine steps only
            cfg.update(warm_from=src, epochs=1.0, lr0=1e-4, lr1=1e-5)
    if args.polish:
        # a finished model that missed the bar: a short pass with the current loss and checkpoint choice,
        # its slow units first rescaled by teacher / model release
        cfg["chunk"] = 4 * (1024 if p["family"] == "96" else 512)
        cfg.update(warm_from=args.polish, rate_scale=1.0, release_scale=args.time_scale, time_scale=args.time_scale,
                   source_release_ms=common.RELEASE_MS[p["recovery"] - 1], epochs=1.0, lr0=2e-4, lr1=2e-5)
    if getattr(args, "refine", None):
        cfg.update(warm_from=args.refine, epochs=0.0)
    if args.epochs is not None:
        cfg["epochs"] = args.epochs
    if args.smoke:
        cfg.update(epochs=args.epochs or 0.25, val_per_epoch=9)
    return cfg


KNEE_CLIPS = 100


def knee_clips(fs, n=KNEE_CLIPS, seed=7):
    """Steady tones: 3 s each, 50-200 ms of silence, then two or three held segments of one sine or two,
    60 Hz to 6 kHz; in half the clips every segment is at -18 dBFS +- 5 dB (clipped to -34..-2 dBFS),
    in the other half anywhere in -40..0 dBFS. The programme material holds few steady passages: the
    static curves of the first fine-tunes missed the bar at the knee by 0.1-0.5 dB, and the gain of the
    slower settings crept on for a second or more after the attack (1.5 s knee-only clips before)."""
    rng = np.random.default_rng(seed)
    out = []
    for k in range(n):
        x = np.zeros(int(3.0 * fs))
        start = int(rng.uniform(0.05, 0.2) * fs)
        bounds = np.sort(rng.uniform(start, len(x), size=rng.integers(1, 3)).astype(int))
        edges = [start, *bounds, len(x)]
        t = np.arange(len(x)) / fs
        tone = np.zeros(len(x))
        for _ in range(rng.integers(1, 3)):
            tone += np.sin(2 * np.pi * np.exp(rng.uniform(np.log(60), np.log(6000))) * t + rng.uniform(0, 2 * np.pi))
        tone /= np.max(np.abs(tone[start:])) + 1e-9
        for a, b in zip(edges[:-1], edges[1:]):
            level = np.clip(rng.normal(-18.0, 5.0), -34.0, -2.0) if k % 2 == 0 else rng.uniform(-40.0, 0.0)
            x[a:b] = tone[a:b] * 10 ** (level / 20)
        out.append(x.astype(np.float32))
    return out


def make_sequences(clips, pairs, seed):
    if not pairs:
        return list(clips)
    rng = np.random.default_rng(seed)
    perm = rng.permutation(len(clips))
    return [np.concatenate([clips[perm[i]], clips[perm[i + 1]]]) for i in range(0, len(perm) - 1, 2)]


def batches_for_epoch(lengths, epoch, seed, fs):
    rng = np.random.default_rng(seed * 1000 + epoch)
    key = np.asarray(lengths) + rng.uniform(0, 0.5 * fs, size=len(lengths))
    order = np.argsort(key)
    bs = [order[i:i + BATCH] for i in range(0, len(order), BATCH)]
    rng.shuffle(bs)
    return bs


def stack(arrs, idx):
    if idx is None:
        idx = range(len(arrs))
    L = max(len(arrs[i]) for i in idx)
    out = np.zeros((len(idx), L), np.float32)
    for j, i in enumerate(idx):
        out[j, :len(arrs[i])] = arrs[i]
    return out


def val_loss(cfg, e, en, ep):
    return e + cfg["norm_weight"] * en + cfg["pre_weight"] * ep


def choice_score(cfg, net, name, e, en, ep):
    """Returns (score, validation release ratio, validation static error in dB)."""
    ratio = measure.validation_release_ratio(net, name)
    static = measure.validation_static_error(net, name)
    static_excess = max(0.0, static - STATIC_FREE_DB)
    score = val_loss(cfg, e, en, ep) + RELEASE_PENALTY * math.log(ratio) ** 2 + STATIC_PENALTY * static_excess ** 2
    return score, ratio, static


def adapt_timescale(net, ratio, min_samples=10.0):
    """Warm start at another rate or release: units whose forget gate holds memory longer than min_samples
    get their time constant scaled by ratio (forget bias + log r, input bias - log r)."""
    with torch.no_grad():
        H = M.HIDDEN
        b = net.rec.bias_ih_l0 + net.rec.bias_hh_l0
        bf = b[H:2 * H]
        T = 1.0 + torch.exp(bf)
        mask = (T > min_samples).float()
        net.rec.bias_ih_l0[H:2 * H] += mask * math.log(ratio)
        net.rec.bias_ih_l0[0:H] -= mask * math.log(ratio)


def release_unit_samples(name, source_release_ms):
    """Units remembering longer than the geometric mean of the attack and the source's release (at the
    new rate) carry the release; only they follow a change of release. Scaling every slow unit also
    slowed the attack 3-4 times (S_R3_C_44 from S_R2_C_44: 40 ms instead of 9)."""
    p = common.teacher_params(name)
    return math.sqrt(p["attack_ms"] * source_release_ms) * 1e-3 * p["fs"]


def slow_forget_rows(net, min_samples=10.0):
    """Rows of the forget-gate block that belong to units remembering longer than min_samples."""
    with torch.no_grad():
        H = M.HIDDEN
        bf = (net.rec.bias_ih_l0 + net.rec.bias_hh_l0)[H:2 * H]
        return (H + torch.nonzero(1.0 + torch.exp(bf) > min_samples).flatten()).tolist()


def freeze_rows(net, rows):
    """Zeroes the gradients of the given gate rows (weights and biases), so a fine-tune keeps those forget
    gates: with 512-sample truncated backpropagation the gradient cannot see a release of 50 ms to 1.2 s, and
    unfrozen fine-tunes shortened the inherited releases to 0.3-0.6 times the teacher's."""
    for p in (net.rec.weight_ih_l0, net.rec.weight_hh_l0, net.rec.bias_ih_l0, net.rec.bias_hh_l0):
        if p.grad is not None:
            p.grad[rows] = 0.0


def snapshot(net):
    """A copy of net's weights that later training does not change."""
    return {k: t.clone() for k, t in net.state_dict().items()}


def calibrate_release(net, name, min_samples, tries=5):
    """Scales the release units on until the validation release ratio is within RESCALE_BEYOND of 1.
    Scaling them by the ratio of the releases falls short: S_R1_C_44 scaled x12, x24, x48, x96 released at
    0.23, 0.40, 0.71, 1.14 of R5's teacher, and fine-tunes hardly moved the release they started with
    (0.35-0.43 after 2.5 epochs from 0.40). A step that moves the ratio away from 1 is undone and retried at
    half the size in log: F_R1_C_44 scaled for R5 released at 0.68, then x1.47 at 0.20 and lost its release."""
    def off(r):
        return abs(math.log(max(r, 1e-6)))
    ratio = measure.validation_release_ratio(net, name)
    best = (snapshot(net), ratio)
    step = 1.0 / ratio
    log(f"release calibration: validation release ratio {ratio:.2f}")
    for _ in range(tries):
        if off(best[1]) <= math.log(RESCALE_BEYOND):
            break
        adapt_timescale(net, min(4.0, max(0.25, step)), min_samples)
        ratio = measure.validation_release_ratio(net, name)
        log(f"release calibration: x{min(4.0, max(0.25, step)):.2f} gives {ratio:.2f}")
        if off(ratio) < off(best[1]):
            best, step = (snapshot(net), ratio), 1.0 / ratio
        else:
            net.load_state_dict(best[0])
            step = math.sqrt(step)
    net.load_state_dict(best[0])
    log(f"release calibration: validation release ratio {best[1]:.2f} kept")


# A finished model's release is rescaled (slow units, then a refit) as a further candidate when its
# validation release ratio is off by more than this factor.
RESCALE_BEYOND = 1.1


def refine(cfg, net, name, seqs, tgts, val_clips, val_t, val_w):
    """Candidates for the exported model: the trained network; the same with its dense layer refitted by
    least squares (refit_output.py) for each tone weight; and, when its release is off, the same again
    after the release units are rescaled by teacher / model release. The lowest checkpoint-choice score
    on validation wins."""
    fs = cfg["fs"]
    sub = slice(0, None, refit_output.CLIP_STRIDE)
    clips, targets = seqs[sub], tgts[sub]
    norm_w = weights_for(clips, fs, cfg["env_floor_db"])
    tones = refit_output.tone_clips(fs)
    tone_t = targets_for(tones, name)

    def score(n, label):
        e, en, ep = evaluate(n, val_clips, val_t, val_w, with_pre=True)
        v, ratio, static = choice_score(cfg, n, name, e, en, ep)
        log(f"refine: {label}: val ESR {e:.4f} norm {en:.4f} pre {ep:.4f} val-release ratio {ratio:.2f} "
            f"val static err {static:.2f} dB score {v:.4f}")
        return v, ratio

    best_v, ratio = score(net, "as trained")
    best, best_label = net, "as trained"
    variants = [("", 1.0)]
    if abs(math.log(ratio)) > math.log(RESCALE_BEYOND):
        variants.append((f"release x{1.0 / ratio:.2f}, ", 1.0 / ratio))
    for prefix, scale in variants:
        c = M.Net()
        c.load_state_dict(net.state_dict())
        c.eval()
        if scale != 1.0:
            release_ms = common.teacher_params(name)["release_ms"]
            adapt_timescale(c, scale, release_unit_samples(name, release_ms))
            # one step of 1 / ratio fell short (S_R2_L_48: 0.63 to 0.87)
            calibrate_release(c, name, release_unit_samples(name, release_ms))
        terms = refit_output.normal_equations(c, clips, targets, norm_w, cfg["norm_weight"], tones, tone_t)
        for tw in refit_output.TONE_WEIGHTS:
            refit_output.set_dense(c, terms, tw)
            label = f"{prefix}refit, tones x{tw:g}"
            v, _ = score(c, label)
            if v < best_v:
                best, best_v, best_label = M.Net(), v, label
                best.load_state_dict(c.state_dict())
                best.eval()
    log(f"refine: best {best_label}")
    return best, best_label, best_v


# A checkpoint whose validation release ratio is within this factor of 1 may be refined beside the one
# the choice score picked.
ALT_RELEASE_WITHIN = 1.25


def refine_candidates(cfg, net, alt_state, name, *data):
    """Refines the chosen checkpoint and, when it is another one, the lowest-loss checkpoint with a sound
    release. Fine-tunes from a calibrated start often kept their start as the chosen state (S_R3_C_44:
    4.2 % validation ESR, 0.55 dB static error) while later states reached 1.7 % with more static error,
    which is what the refit corrects."""
    best, label, v = refine(cfg, net, name, *data)
    if alt_state is not None and any(not torch.equal(alt_state[k], t) for k, t in net.state_dict().items()):
        alt = M.Net()
        alt.load_state_dict(alt_state)
        alt.eval()
        log("refine: the lowest-loss checkpoint")
        b2, l2, v2 = refine(cfg, alt, name, *data)
        if v2 < v:
            best, label = b2, "lowest-loss checkpoint, " + l2
    log(f"refine: exporting {label}")
    return best, label


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("name")
    ap.add_argument("--smoke", action="store_true", help="tiny budget, output to work/smoke/")
    ap.add_argument("--epochs", type=float)
    ap.add_argument("--no-warm", action="store_true")
    ap.add_argument("--polish", help="fine-tune again from this model file (one that missed the bar)")
    ap.add_argument("--time-scale", type=float, default=1.0, help="with --polish: slow-unit time constant factor")
    ap.add_argument("--refine", help="no training: refine and export this model file (see refine())")
    args = ap.parse_args()
    name = args.name
    common.ensure_dirs()
    cfg = config(name, args)
    tag = name + (("_smoke" + os.environ.get("QT_TAG", "")) if args.smoke else "")
    if args.polish:
        tag += ".polish" + os.path.basename(args.polish).split(".")[1]
    if args.refine:
        tag += ".refine" + os.path.basename(args.refine).split(".")[1]
    out_dir = os.path.join(common.WORK, "smoke" + os.environ.get("QT_TAG", "")) if args.smoke else common.MODELS
    os.makedirs(out_dir, exist_ok=True)
    final = os.path.join(out_dir, name + ".json")
    if os.path.exists(final):
        log("already finished:", final)
        return 0
    lockf = open(os.path.join(common.CKPT, tag + ".lock"), "w")
    try:
        fcntl.flock(lockf, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        log("another process is training", tag)
        return 3
    ckpt_path = os.path.join(common.CKPT, tag + ".pt")
    log("config", json.dumps(cfg))
    fs, fam = cfg["fs"], cfg["family"]

    t0 = time.time()
    train_clips, _ = make_data.load(fam, "train")
    val_clips, _ = make_data.load(fam, "val")
    test_clips, _ = make_data.load(fam, "test")
    seqs = make_sequences(train_clips + knee_clips(fs), cfg["pairs"], cfg["seed"])
    tgts = targets_for(seqs, name)
    if cfg["pairs"]:
        del train_clips
    val_t = targets_for(val_clips, name)
    val_w = weights_for(val_clips, fs, cfg['env_floor_db'])
    lengths = [len(s) for s in seqs]
    total_samples = cfg["epochs"] * sum(lengths)
    log(f"data ready in {time.time() - t0:.0f} s: {len(seqs)} sequences, {sum(lengths) / fs:.0f} s per epoch")

    torch.manual_seed(cfg["seed"])
    net = M.Net()
    if args.refine:
        net = M.net_from_json(args.refine)
        frozen = []
        log("refining", args.refine)
    elif cfg["warm_from"]:
        src = args.polish or common.json_path(cfg["warm_from"])
        net = M.net_from_json(src)
        adapt_timescale(net, cfg["rate_scale"])
        adapt_timescale(net, cfg["release_scale"], release_unit_samples(name, cfg["source_release_ms"]))
        if cfg["release_scale"] != 1.0 and not os.path.exists(ckpt_path):
            calibrate_release(net, name, release_unit_samples(name, cfg["source_release_ms"]))
        frozen = []
        if cfg["freeze_slow_forget"]:
            # Fast-attack models keep only their release units: the attack units a slow-attack source
            # brings (5 ms) must learn 0.2 ms, and with every unit over 10 samples frozen the first fast
            # models kept attacks of 4-33 ms.
            fast = common.parse(name)["attack"] == "F"
            release_units = release_unit_samples(name, cfg["source_release_ms"])
            frozen = slow_forget_rows(net, release_units if fast else 10.0)
            # The release units keep every gate row: with only their forget gates frozen, fine-tunes from a
            # calibrated start lost half their release within 1/6 epoch (S_R3_C_44 0.93 to 0.49, F_R3_C_44
            # 0.99 to 0.44), through the input and cell rows and their recurrent weights.
            H = M.HIDDEN
            units = [r - H for r in slow_forget_rows(net, release_units)]
            frozen = sorted(set(frozen) | {g * H + u for u in units for g in (0, 2, 3)})
            log(f"frozen: {len(units)} release units, {len(frozen)} gate rows")
        log("warm start from", src, "time constants x", round(cfg["time_scale"], 3))
    else:
        release_samples = common.teacher_params(name)["release_ms"] * 1e-3 * fs
        M.chrono_init(net, 4.0 * release_samples, cfg["seed"])
        frozen = []
    opt = torch.optim.Adam(net.parameters(), lr=cfg["lr0"])
    st = dict(epoch=0, batch=0, samples=0, best_val=float("inf"), best_state=None, history=[], steps=0,
              train_time=0.0)
    if args.refine:
        st.update(best_state=snapshot(net), criterion=CRITERION)
    elif os.path.exists(ckpt_path):
        ck = torch.load(ckpt_path)
        net.load_state_dict(ck["net"])
        opt.load_state_dict(ck["opt"])
        st = ck["state"]
        log(f"resumed from checkpoint: epoch {st['epoch']} batch {st['batch']} samples {st['samples']:.3g}")
        if st.get("criterion") != CRITERION:  # chosen by an older rule: compete again from here on
            st["best_val"] = float("inf")
            st["criterion"] = CRITERION
            log("checkpoint choice rule changed; best state kept only as a fallback")
    else:
        e, en, ep = evaluate(net, val_clips, val_t, val_w, with_pre=True)
        log(f"initial val ESR {e:.4f} norm {en:.4f} pre {ep:.4f}")
        st["criterion"] = CRITERION
        if cfg["warm_from"]:  # a warm start may already be the best state
            st["best_val"] = choice_score(cfg, net, name, e, en, ep)[0]
            st["best_state"] = snapshot(net)
            st["best_esr"], st["best_norm"] = e, en
            st["history"].append(dict(epoch=0, batch=0, val_esr=e, val_norm=en, val_pre=ep, samples=0, time=0.0,
                                      **measure.step_only(net, name)))
            log("initial step test", st["history"][-1])

    def save_ckpt():
        tmp = ckpt_path + ".tmp"
        torch.save({"net": net.state_dict(), "opt": opt.state_dict(), "state": st}, tmp)
        os.replace(tmp, ckpt_path)

    last_ckpt = time.time()
    n_epochs = int(math.ceil(cfg["epochs"]))
    chunk = cfg["chunk"]
    seg_start = time.time()
    done = st["samples"] >= total_samples or bool(args.refine)
    while not done and st["epoch"] < n_epochs:
        bl = batches_for_epoch(lengths, st["epoch"], cfg["seed"], fs)
        val_marks = set(int(round(k * len(bl) / cfg["val_per_epoch"])) for k in range(1, cfg["val_per_epoch"] + 1))
        while st["batch"] < len(bl):
            idx = bl[st["batch"]]
            X = torch.from_numpy(stack(seqs, idx)).unsqueeze(-1)
            Tt = torch.from_numpy(stack(tgts, idx)).unsqueeze(-1)
            W = torch.from_numpy(stack(weights_for([seqs[i] for i in idx], fs, cfg['env_floor_db']), idx=None)).unsqueeze(-1)
            p_t = float((Tt ** 2).mean()) + 1e-10
            p_n = float(((Tt * W) ** 2).mean()) + 1e-10
            p_p = float(((Tt[:, 1:] - PRE_COEF * Tt[:, :-1]) ** 2).mean()) + 1e-10
            state = None
            losses = []
            for s in range(0, X.shape[1], chunk):
                frac = min(st["samples"] / total_samples, 1.0)
                lr = cfg["lr0"] * (cfg["lr1"] / cfg["lr0"]) ** frac
                for g in opt.param_groups:
                    g["lr"] = lr
                xc, tc, wc = X[:, s:s + chunk], Tt[:, s:s + chunk], W[:, s:s + chunk]
                y, state = net(xc, state)
                err = y - tc
                loss = (err ** 2).mean() / p_t + cfg['norm_weight'] * ((err * wc) ** 2).mean() / p_n
                if cfg["pre_weight"]:
                    perr = err[:, 1:] - PRE_COEF * err[:, :-1]  # pre-emphasis inside the chunk
                    loss = loss + cfg["pre_weight"] * (perr ** 2).mean() / p_p
                opt.zero_grad()
                loss.backward()
                if frozen:
                    freeze_rows(net, frozen)
                torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
                opt.step()
                state = tuple(v.detach() for v in state)
                losses.append(float(loss))
                st["samples"] += xc.shape[0] * xc.shape[1] * (sum(len(seqs[i]) for i in idx) / (len(idx) * X.shape[1]))
                st["steps"] += 1
            st["batch"] += 1
            now = time.time()
            st["train_time"] += now - seg_start
            seg_start = now
            log(f"epoch {st['epoch']} batch {st['batch']}/{len(bl)} loss {np.mean(losses):.4f} lr {lr:.2e} "
                f"progress {st['samples'] / total_samples:.3f}")
            if st["batch"] in val_marks or st["samples"] >= total_samples or STOP_AFTER:
                e, en, ep = evaluate(net, val_clips, val_t, val_w, with_pre=True)
                v, vratio, _ = choice_score(cfg, net, name, e, en, ep)
                st["history"].append(dict(epoch=st["epoch"], batch=st["batch"], val_esr=e, val_norm=en, val_pre=ep,
                                          samples=st["samples"], time=st["train_time"]))
                better = v < st["best_val"]
                if better:
                    st["best_val"] = v
                    st["best_state"] = snapshot(net)
                    st["best_esr"] = e
                    st["best_norm"] = en
                # The static error of a state is what the refit mends best, so the state with the lowest
                # validation loss among those with a sound release is refined too (see refine_candidates).
                loss = val_loss(cfg, e, en, ep)
                if abs(math.log(vratio)) <= math.log(ALT_RELEASE_WITHIN) and loss < st.get("alt_loss", float("inf")):
                    st["alt_loss"] = loss
                    st["alt_state"] = snapshot(net)
                beh = measure.step_only(net, name)
                st["history"][-1].update(beh)
                log(f"val ESR {e:.4f} norm {en:.4f} pre {ep:.4f} val-release ratio {vratio:.2f} score {v:.4f} "
                    f"{'(best)' if better else ''} step: release {beh['release_ms']:.0f} "
                    f"ms (teacher {beh['teacher_release_ms']:.0f}), attack {beh['attack_ms']:.2f} ms, GR {beh['gr_db']:.2f} dB "
                    f"(teacher {beh['teacher_gr_db']:.2f})")
                seg_start = time.time()
            if st["samples"] >= total_samples or (STOP_AFTER and st["samples"] >= STOP_AFTER * sum(lengths)):
                done = True
                break
            if time.time() - last_ckpt > CKPT_EVERY_S:
                save_ckpt()
                last_ckpt = time.time()
        if not done:
            st["epoch"] += 1
            st["batch"] = 0
    save_ckpt()

    # ---- finish: best checkpoint, export, verification, metrics ----
    net.load_state_dict(st["best_state"])
    net.eval()
    net, refined = refine_candidates(cfg, net, st.get("alt_state"), name, seqs, tgts, val_clips, val_t, val_w)
    extra = dict(train_time_s=st["train_time"], steps=st["steps"], epochs=cfg["epochs"],
                 warm_from=os.path.basename(cfg["warm_from"]) if cfg["warm_from"] else None, refined=refined,
                 refine_version=common.REFINE_VERSION, chunk=chunk, pairs=cfg["pairs"], history=st["history"])
    mpath = os.path.join(out_dir, tag + ".metrics.json") if args.smoke else os.path.join(common.METRICS, name + ".json")
    if not export_verified(net, name, final, mpath, (val_clips, val_t, val_w), test_clips, cfg["env_floor_db"], extra):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
