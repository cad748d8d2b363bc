"""Runs the whole training queue: at most --jobs training processes at a time (one thread each),
skipping models whose JSON exists; every training process resumes from its own checkpoint.
Start it with run.sh (background, detached); running it again resumes.

  /usr/bin/python3 tools/training/gradient/driver.py [--jobs 6] [--only 44,48] [--no-warm]
"""
import argparse
import fcntl
import os
import subprocess
import sys
import time

import glob
import json

# The shared modules (common, model, measure, export, make_data, report) are one folder up.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import common
import make_data
import report

HERE = os.path.dirname(os.path.abspath(__file__))

# Order: the slow-attack models first (every fast-attack model is fine-tuned from one, and they are the
# surest to meet the bar), each attack as the 44 family by curriculum depth (a job whose warm-start source
# is not finished yet is passed over until it is), then 48, then 96.
def queue():
    fam_rank = {"44": 0, "48": 1, "96": 2}
    q = sorted(common.all_names(), key=lambda n: (n[0] == "F", fam_rank[n[-2:]], common.curriculum_depth(n), n))
    assert len(set(q)) == 60
    return q


MAX_POLISH = 6   # refinements and short fine-tunes of a finished model that missed the bar before it is kept


def rejected_attempts(name):
    # by number: a10 comes after a9
    paths = glob.glob(os.path.join(common.WORK, "rejected", name + ".a[0-9].json"))
    paths += glob.glob(os.path.join(common.WORK, "rejected", name + ".a[0-9][0-9].json"))
    return sorted(paths, key=lambda p: int(p.rsplit(".a", 1)[1][:-len(".json")]))


# A fast-attack model must react clearly faster than the slow-attack model of its setting (the plug-in's
# tests demand 0.75 of it on their own step). F_R2_C_44 at 0.73 of S_R2_C_44's attack on the step test
# here measured 0.90 on the plug-in's; F_R1_C_44 (0.47) and F_R1_C_48 (0.56) pass there.
FAST_ATTACK_AT_MOST = 0.6


def slow_sibling_attack_ms(name):
    if not name.startswith("F_"):
        return None
    path = os.path.join(common.METRICS, "S" + name[1:] + ".json")
    if not os.path.exists(path) or not os.path.exists(common.json_path("S" + name[1:])):
        return None
    with open(path) as f:
        return json.load(f)["attack_ms"]


def check_finished(name):
    """A finished model that misses the bar moves to work/rejected/<name>.a<k>.json and is polished from
    there (at most MAX_POLISH times; the last attempt stays in place). Returns True when it stays."""
    with open(os.path.join(common.METRICS, name + ".json")) as f:
        m = json.load(f)
    ratio, ok = report.verdict(m)
    summary = (f"test ESR {100 * m['test_esr']:.2f} % static err {m['static_err_db']:.2f} dB "
               f"release ratio {ratio:.2f}")
    slow_attack = slow_sibling_attack_ms(name)
    if slow_attack is not None:
        summary += f" attack {m['attack_ms']:.1f} ms (slow model {slow_attack:.1f})"
        ok = ok and m["attack_ms"] <= FAST_ATTACK_AT_MOST * slow_attack
    k = len(rejected_attempts(name)) + 1
    if ok or k > MAX_POLISH:
        log(f"{'meets the bar' if ok else 'MISSES THE BAR, kept after polishing'}: {name}: {summary}")
        return True
    os.makedirs(os.path.join(common.WORK, "rejected"), exist_ok=True)
    dst = os.path.join(common.WORK, "rejected", f"{name}.a{k}")
    os.replace(common.json_path(name), dst + ".json")
    os.replace(os.path.join(common.METRICS, name + ".json"), dst + ".metrics.json")
    log(f"misses the bar: {name}: {summary}; polishing from {os.path.basename(dst)}.json")
    return False


def polish_args(name):
    attempts = rejected_attempts(name)
    if not attempts:
        return []
    with open(attempts[-1][:-len(".json")] + ".metrics.json") as f:
        m = json.load(f)
    if m.get("refine_version") != common.REFINE_VERSION:
        # exported before the current refinement: refining costs minutes, a fine-tune far more
        return ["--refine", attempts[-1]]
    ratio = m["release_ms"] / m["teacher_release_ms"]
    scale = 1.0 if 0.8 <= ratio <= 1.25 else min(3.0, max(0.5, 1.0 / ratio))
    return ["--polish", attempts[-1], "--time-scale", f"{scale:.3f}"]


def log(*a):
    print(time.strftime("%Y-%m-%d %H:%M:%S"), *a, flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--only", default="44,48,96", help="families to run, e.g. 44 or 44,48")
    ap.add_argument("--no-warm", action="store_true", help="train 48/96 from scratch instead of fine-tuning")
    args = ap.parse_args()
    common.ensure_dirs()
    lock = open(os.path.join(common.WORK, "driver.lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        log("another driver is running; exiting")
        return 3
    with open(os.path.join(common.WORK, "driver.pid"), "w") as f:
        f.write(f"{os.getpid()} {os.getpgrp()}\n")
    log("driver start, pid", os.getpid(), "pgid", os.getpgrp())
    make_data.build()
    fams = set(args.only.split(","))
    q = [n for n in queue() if n.split("_")[-1] in fams]
    running = {}
    attempts = {}
    retry_at = {}
    signals = {}
    env = dict(os.environ, OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1", MKL_NUM_THREADS="1", PYTHONWARNINGS="ignore")
    done = lambda n: os.path.exists(common.json_path(n))
    while True:
        for n, p in list(running.items()):
            rc = p.poll()
            if rc is None:
                continue
            del running[n]
            if done(n) and check_finished(n):
                log("finished", n)
                subprocess.run([sys.executable, os.path.join(common.HERE, "report.py")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            elif done(n) is False and rc == 0:
                pass  # moved aside for polishing; started again below
            elif rc == 3:
                log(n, "is locked by another process; will retry")
                retry_at[n] = time.time() + 120
            elif rc < 0 and signals.setdefault(n, 0) < 5:
                signals[n] += 1
                # killed by a signal (for instance to pick up a code change): restart at once, keeping
                # its place in the queue; it resumes from its checkpoint
                log(f"{n} was stopped by signal {-rc}; restarting")
            else:
                attempts[n] = attempts.get(n, 0) + 1
                log(f"FAILED {n} (exit {rc}), attempt {attempts[n]}")
                retry_at[n] = time.time() + 30
        pending = [n for n in q if not done(n) and n not in running and attempts.get(n, 0) < 3]
        if not pending and not running:
            break
        for n in pending:
            if len(running) >= args.jobs:
                break
            if time.time() < retry_at.get(n, 0):
                continue
            extra = polish_args(n)
            src = common.warm_source(n)
            if src and not extra:
                if args.no_warm:
                    extra = ["--no-warm"]
                elif not done(src):
                    if src in q and attempts.get(src, 0) < 3:
                        continue  # wait for the 44 model
                    extra = ["--no-warm"]
            logf = open(os.path.join(common.LOGS, n + ".log"), "a")
            running[n] = subprocess.Popen([sys.executable, "-W", "ignore", os.path.join(HERE, "train.py"), n] + extra,
                                          stdout=logf, stderr=subprocess.STDOUT, env=env, cwd=HERE)
            log("started", n, " ".join(extra))
        time.sleep(10)
    log("queue empty:", sum(done(n) for n in q), "of", len(q), "models finished")
    return 0


if __name__ == "__main__":
    sys.exit(main())
