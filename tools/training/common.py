"""Shared constants: paths, model names, rate families and the teacher settings of each model."""
import os
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
WORK = os.path.join(HERE, "work")
DATA = os.path.join(WORK, "data")
CKPT = os.path.join(WORK, "ckpt")
LOGS = os.path.join(WORK, "logs")
METRICS = os.path.join(WORK, "metrics")
MODELS = os.path.join(REPO, "resources", "models")

# Rate families: name suffix -> training sample rate (the 96 family also runs at 88.2 kHz).
RATES = {"44": 44100, "48": 48000, "96": 96000}

# Teacher constants (documented in README.md).
THRESHOLD_DB = -18.0
RATIO = {"C": 4.0, "L": 20.0}
KNEE_DB = {"C": 6.0, "L": 2.0}
ATTACK_MS = {"F": 0.2, "S": 5.0}
RELEASE_FIRST_MS = 50.0
RELEASE_LAST_MS = 1200.0
# R1..R5 evenly spaced on a log scale: 50, 110.7, 244.9, 542.2, 1200 ms
RELEASE_MS = [RELEASE_FIRST_MS * (RELEASE_LAST_MS / RELEASE_FIRST_MS) ** (k / 4.0) for k in range(5)]
SAT_DRIVE = 1.0          # output stage: y = -tanh(SAT_DRIVE * u) / SAT_DRIVE
LEVEL_FLOOR = 1e-6       # -120 dBFS floor of the level detector

# Version of the refinement before export (train.refine); a rejected model exported by an older one is
# refined again before it is fine-tuned again (driver.polish_args).
REFINE_VERSION = 6


def all_names():
    """The 60 model names, in the order of the plug-in's model slots."""
    names = []
    for fam in ("44", "48", "96"):
        for a in ("S", "F"):
            for r in ("C", "L"):
                for d in range(1, 6):
                    names.append(f"{a}_R{d}_{r}_{fam}")
    return names


def parse(name):
    a, r, m, fam = name.split("_")
    return {"attack": a, "recovery": int(r[1:]), "mode": m, "family": fam, "fs": RATES[fam]}


def teacher_params(name):
    p = parse(name)
    return dict(fs=p["fs"], threshold_db=THRESHOLD_DB, ratio=RATIO[p["mode"]], knee_db=KNEE_DB[p["mode"]],
                attack_ms=ATTACK_MS[p["attack"]], release_ms=RELEASE_MS[p["recovery"] - 1])


def warm_source(name):
    """The model a warm start begins from (a curriculum; S_R1_C_44 and F_R1_C_44 start cold):
    48/96 families: the 44.1 kHz model of the same setting;
    44.1 kHz, slow attack, Compress: R1 (R2 ... R5 from R1, its release units scaled);
    44.1 kHz, slow attack, Limit: the Compress model of the same recovery.
    Fast-attack models fine-tuned from the slow-attack ones ended at 5-17 % validation ESR with attacks
    of 4-33 ms; trained cold, F_R2_C_44 reached 2.6 % and F_R1_L_44 4.1 %, with attacks of 2-3 ms."""
    p = parse(name)
    if p["family"] != "44":
        return name[:-2] + "44"
    r = p["recovery"]
    if p["attack"] == "F":
        # Not from the slow-attack models: those fine-tunes kept slow attacks (5-17 % validation ESR,
        # attacks of 4-33 ms). Cold runs need several attempts each (F_R1_C_44 took three), so the other
        # fast-attack settings start from it the way the slow-attack ones start from S_R1_C_44.
        if r == 1 and p["mode"] == "C":
            return None
        return f"F_R{r}_C_44" if p["mode"] == "L" else "F_R1_C_44"
    if p["mode"] == "L":
        return f"S_R{r}_C_44"
    # From R1 and not from the next faster setting: every rescaling of a chain also slowed units below
    # the release, and compounded over R2, R3 and their polishes S_R3_C_44's units were ten times
    # S_R1_C_44's (attack 30 ms instead of 9, and a gain that crept on for seconds: 1.5 dB static
    # error). S_R1_C_44 with only its release units scaled for R3, untrained, had 0.6 dB.
    if r > 1:
        return "S_R1_C_44"
    return None


def curriculum_depth(name):
    depth, src = 0, warm_source(name)
    while src:
        depth, src = depth + 1, warm_source(src)
    return depth


def json_path(name):
    return os.path.join(MODELS, name + ".json")


def ensure_dirs():
    for d in (WORK, DATA, CKPT, LOGS, METRICS, MODELS):
        os.makedirs(d, exist_ok=True)


def log(*a):
    print(time.strftime("%H:%M:%S"), *a, flush=True)
