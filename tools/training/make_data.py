"""Deterministic training data: synthetic programme material plus real recordings.

Everything is rendered at 96 kHz from fixed seeds and then resampled (scipy resample_poly)
to 48 kHz and 44.1 kHz, so the three rate families see the same material.
Output: work/data/<44|48|96>/<train|val|test>.npz with 'audio' (float32, clips concatenated),
'offsets' (clip boundaries) and 'kinds' (material label per clip).

Run: /usr/bin/python3 tools/training/make_data.py      (skips files that exist; --force to redo)
"""
import glob
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import scipy.io.wavfile as wavfile
import scipy.signal as sig

import common

FS = 96000
SPLITS = {
    # clips per kind:     synthetic, drums, fluidsynth
    "train": dict(seed=1000, synth=250, drums=75, fluid=75, kits=["ForzeeStereo", "The Black Pearl 1.0", "Gimme A Hand 1.0"]),
    "val": dict(seed=2000, synth=20, drums=6, fluid=6, kits=["Audiophob"]),
    "test": dict(seed=3000, synth=24, drums=8, fluid=8, kits=["circAfrique v4"]),
}
KIT_DIR = "/usr/share/hydrogen/data/drumkits"
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
GM_PROGRAMS = [0, 4, 6, 11, 16, 19, 24, 25, 27, 29, 30, 32, 33, 34, 36, 38, 40, 42, 45, 48, 52, 56, 57, 61,
               65, 66, 71, 73, 80, 81, 88, 89, 104, 105, 108, 114]
BASS_PROGRAMS = {32, 33, 34, 36, 38, 42}


def db(x):
    return 10.0 ** (x / 20.0)


def lead_silence(rng):
    return np.zeros(int(rng.uniform(0.01, 0.2) * FS))


def t_axis(n):
    return np.arange(n) / FS


def coloured_noise(rng, n):
    w = rng.standard_normal(n)
    kind = rng.integers(4)
    if kind == 0:
        return w
    if kind == 1:  # pink-ish: three one-pole lowpasses summed
        out = np.zeros(n)
        for fc, g in ((50, 1.0), (500, 0.5), (5000, 0.25)):
            a = np.exp(-2 * np.pi * fc / FS)
            out += g * sig.lfilter([1 - a], [1, -a], w) * np.sqrt(FS / fc) * 0.05
        return out / (np.std(out) + 1e-12)
    lo = np.exp(rng.uniform(np.log(40), np.log(8000)))
    hi = min(lo * np.exp(rng.uniform(0.3, 3.0)), 40000)
    b, a = sig.butter(2, [lo, hi], btype="band", fs=FS)
    out = sig.lfilter(b, a, w)
    return out / (np.std(out) + 1e-12)


def env_adsr(rng, n):
    a = int(rng.uniform(0.0001, 0.05) * FS) + 1
    h = int(rng.uniform(0.0, 0.5) * FS)
    d = rng.uniform(0.02, 1.0)
    e = np.concatenate([np.linspace(0, 1, a) ** rng.uniform(0.5, 2), np.ones(h)])
    rest = max(n - len(e), 0)
    e = np.concatenate([e, np.exp(-t_axis(rest) / d)])[:n]
    return e


def gen_noise_bursts(rng, dur):
    n = int(dur * FS)
    x = np.zeros(n)
    for _ in range(rng.integers(1, 7)):
        start = int(rng.uniform(0, 0.8) * n)
        m = n - start
        x[start:] += db(rng.uniform(-40, 0)) * 0.5 * coloured_noise(rng, m) * env_adsr(rng, m)
    return x


def level_track(rng, n, lo=-40.0, hi=0.0, seg=(0.1, 1.5), ramp_max=0.002, p_silence=0.1):
    """Piecewise-constant level (linear) with short ramps between segments."""
    levels = np.zeros(n)
    pos = 0
    prev = 0.0
    while pos < n:
        m = int(rng.uniform(*seg) * FS)
        g = 0.0 if rng.random() < p_silence else db(rng.uniform(lo, hi))
        r = min(int(rng.uniform(0, ramp_max) * FS) + 1, m)
        seg_v = np.full(m, g)
        seg_v[:r] = np.linspace(prev, g, r)
        levels[pos:pos + m] = seg_v[: n - pos]
        pos += m
        prev = g
    return levels


def gen_sweep(rng, dur):
    n = int(dur * FS)
    t = t_axis(n)
    f0 = np.exp(rng.uniform(np.log(20), np.log(300)))
    f1 = np.exp(rng.uniform(np.log(2000), np.log(20000)))
    if rng.random() < 0.5:
        f0, f1 = f1, f0
    k = np.log(f1 / f0) / dur
    phase = 2 * np.pi * f0 * (np.exp(k * t) - 1) / k
    x = np.sin(phase)
    return x * level_track(rng, n, seg=(0.2, 1.5), p_silence=0.05)


def gen_plucks(rng, dur):
    n = int(dur * FS)
    x = np.zeros(n)
    pos = 0
    while True:
        pos += int(rng.uniform(0.05, 0.8) * FS)
        if pos >= n:
            break
        m = n - pos
        t = t_axis(m)
        f = np.exp(rng.uniform(np.log(40), np.log(1500)))
        tau = rng.uniform(0.1, 1.5)
        bright = rng.uniform(1, 6)
        note = np.zeros(m)
        for h in range(1, 16):
            if h * f > 20000:
                break
            note += (1.0 / h ** rng.uniform(0.7, 1.5)) * np.sin(2 * np.pi * h * f * t + rng.uniform(0, 2 * np.pi)) \
                * np.exp(-t * (1 + (h - 1) * bright * 0.3) / tau)
        note *= np.minimum(t / 0.0005, 1.0)
        x[pos:] += db(rng.uniform(-36, 0)) * note / (np.max(np.abs(note)) + 1e-12)
    return x


def drum_hit(rng, kind, m):
    t = t_axis(m)
    if kind == 0:  # kick
        f_hi, f_lo = rng.uniform(100, 200), rng.uniform(40, 65)
        fr = f_lo + (f_hi - f_lo) * np.exp(-t / rng.uniform(0.01, 0.05))
        ph = 2 * np.pi * np.cumsum(fr) / FS
        return np.sin(ph) * np.exp(-t / rng.uniform(0.08, 0.4)) + 0.3 * rng.standard_normal(m) * np.exp(-t / 0.003)
    if kind == 1:  # snare
        b, a = sig.butter(2, [rng.uniform(800, 2000), rng.uniform(5000, 12000)], btype="band", fs=FS)
        nz = sig.lfilter(b, a, rng.standard_normal(m))
        nz /= np.std(nz) + 1e-12
        return 0.5 * nz * np.exp(-t / rng.uniform(0.06, 0.2)) + np.sin(2 * np.pi * rng.uniform(150, 250) * t) * np.exp(-t / 0.05)
    if kind == 2:  # hat / cymbal
        b, a = sig.butter(2, rng.uniform(5000, 9000), btype="high", fs=FS)
        nz = sig.lfilter(b, a, rng.standard_normal(m))
        return 0.5 * nz / (np.std(nz) + 1e-12) * np.exp(-t / rng.uniform(0.015, 0.4))
    # tom
    f = rng.uniform(70, 250)
    return np.sin(2 * np.pi * f * t * (1 + 0.3 * np.exp(-t / 0.05))) * np.exp(-t / rng.uniform(0.1, 0.5))


def gen_drums_synth(rng, dur):
    n = int(dur * FS)
    x = np.zeros(n)
    step = 60.0 / rng.uniform(70, 180) / 4
    probs = rng.uniform(0, 1, size=4) * np.array([0.5, 0.4, 0.9, 0.2])
    t0 = 0.0
    while t0 < dur:
        for kind in range(4):
            if rng.random() < probs[kind]:
                pos = int(t0 * FS)
                m = min(n - pos, int(0.8 * FS))
                if m > 0:
                    x[pos:pos + m] += db(rng.uniform(-30, 0)) * drum_hit(rng, kind, m)
        t0 += step
    return x * db(rng.uniform(-12, 0)) / (np.max(np.abs(x)) + 1e-12)


def gen_level_steps(rng, dur):
    n = int(dur * FS)
    t = t_axis(n)
    kind = rng.integers(4)
    if kind == 0:
        car = np.sin(2 * np.pi * np.exp(rng.uniform(np.log(50), np.log(5000))) * t)
    elif kind == 1:
        car = coloured_noise(rng, n) * 0.35
    elif kind == 2:
        car = np.zeros(n)
        for _ in range(rng.integers(2, 5)):
            car += np.sin(2 * np.pi * np.exp(rng.uniform(np.log(60), np.log(3000))) * t + rng.uniform(0, 6.3))
        car /= np.max(np.abs(car)) + 1e-12
    else:
        f = np.exp(rng.uniform(np.log(40), np.log(800)))
        car = np.zeros(n)
        for h in range(1, 30):
            if h * f > 20000:
                break
            car += np.sin(2 * np.pi * h * f * t) / h
        car /= np.max(np.abs(car)) + 1e-12
    # long holds so that releases are seen to the end
    return car * level_track(rng, n, seg=(0.1, 2.0), ramp_max=0.001, p_silence=0.08)


GENERATORS = [("noise", gen_noise_bursts, 0.2), ("sweep", gen_sweep, 0.15), ("pluck", gen_plucks, 0.2),
              ("drumsynth", gen_drums_synth, 0.15), ("steps", gen_level_steps, 0.3)]


def finish(rng, x, peak_db=None):
    x = np.concatenate([lead_silence(rng), x])
    peak = np.max(np.abs(x)) + 1e-12
    if peak_db is not None:
        x = x * db(peak_db) / peak
    elif peak > 0.999:
        x = x * 0.999 / peak
    return x


def synth_clips(rng, count):
    clips, kinds = [], []
    names = [g[0] for g in GENERATORS]
    p = np.array([g[2] for g in GENERATORS])
    for _ in range(count):
        k = rng.choice(len(GENERATORS), p=p / p.sum())
        dur = rng.uniform(2.0, 4.0)
        clips.append(finish(rng, GENERATORS[k][1](rng, dur)))
        kinds.append(names[k])
    return clips, kinds


def load_kit(kit):
    samples = []
    for f in sorted(glob.glob(os.path.join(KIT_DIR, kit, "*.wav"))):
        try:
            rate, d = wavfile.read(f)
        except Exception:
            continue
        if d.dtype == np.uint8:
            d = (d.astype(np.float64) - 128) / 128
        elif d.dtype == np.int16:
            d = d / 32768.0
        elif d.dtype == np.int32:
            d = d / 2147483648.0
        d = np.asarray(d, dtype=np.float64)
        if d.ndim == 2:
            d = d.mean(axis=1)
        if rate == 44100:
            d = sig.resample_poly(d, 320, 147)
        elif rate == 48000:
            d = sig.resample_poly(d, 2, 1)
        elif rate != FS:
            continue
        if np.max(np.abs(d)) > 1e-4:
            samples.append(d[: int(1.5 * FS)])
    return samples


def drum_clips(rng, count, kits):
    pool = []
    for k in kits:
        pool.extend(load_kit(k))
    clips = []
    for _ in range(count):
        dur = rng.uniform(2.0, 4.0)
        n = int(dur * FS)
        x = np.zeros(n)
        chosen = rng.choice(len(pool), size=min(len(pool), rng.integers(3, 7)), replace=False)
        probs = rng.uniform(0.05, 0.8, size=len(chosen))
        step = 60.0 / rng.uniform(70, 180) / 4
        t0 = 0.0
        while t0 < dur:
            for s, pr in zip(chosen, probs):
                if rng.random() < pr:
                    pos = int(t0 * FS)
                    h = pool[s][: n - pos]
                    x[pos:pos + len(h)] += h * rng.uniform(0.2, 1.0)
            t0 += step
        clips.append(finish(rng, x, peak_db=rng.uniform(-24, 0)))
    return clips


def write_midi(path, events, tpq=480):
    """events: list of (time_seconds, bytes) ; tempo 120 bpm -> 960 ticks per second."""
    events = sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80))
    data = bytearray()
    last = 0
    for t, msg in events:
        tick = int(round(t * 960))
        delta = tick - last
        last = tick
        v = delta & 0x7F
        buf = [v]
        delta >>= 7
        while delta:
            buf.insert(0, (delta & 0x7F) | 0x80)
            delta >>= 7
        data += bytes(buf) + msg
    data += bytes([0, 0xFF, 0x2F, 0])
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, tpq))
        f.write(b"MTrk" + struct.pack(">I", len(data)) + data)


SLOT = 6.0  # seconds per fluidsynth segment (<= 4 s of notes, then silence for the tails)


def fluid_clips(rng, count):
    events = []
    durs = []
    for i in range(count):
        t0 = i * SLOT + 0.5
        dur = rng.uniform(2.0, 4.0)
        durs.append(dur)
        drums = rng.random() < 0.15
        ch = 9 if drums else i % 9
        prog = int(rng.choice(GM_PROGRAMS))
        if not drums:
            events.append((t0 - 0.4, bytes([0xC0 | ch, prog])))
        lo, hi = (28, 55) if prog in BASS_PROGRAMS else (40, 88)
        if drums:
            lo, hi = 35, 59
        t = t0
        end = t0 + dur - 0.3
        while t < end:
            notes = [int(rng.integers(lo, hi))]
            if not drums and rng.random() < 0.3:
                notes += [notes[0] + int(rng.choice([3, 4, 7, 12]))]
            length = rng.uniform(0.05, 0.8)
            vel = int(rng.integers(15, 128))
            for nn in notes:
                events.append((t, bytes([0x90 | ch, nn, vel])))
                events.append((min(t + length, end), bytes([0x80 | ch, nn, 0])))
            t += rng.uniform(0.06, 0.6)
        events.append((t0 + dur, bytes([0xB0 | ch, 123, 0])))
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "in.mid")
        wav = os.path.join(tmp, "out.wav")
        write_midi(mid, events)
        subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(FS),
                        "-T", "wav", "-O", "float", "-F", wav, SOUNDFONT, mid], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rate, audio = wavfile.read(wav)
    assert rate == FS, rate
    audio = np.asarray(audio, dtype=np.float64)
    if audio.ndim == 2:
        audio = audio.mean(axis=1)
    clips = []
    for i, dur in enumerate(durs):
        s = int((i * SLOT + 0.5 - 0.02) * FS)
        x = audio[s: s + int((dur + 0.02) * FS)]
        x = np.concatenate([x, np.zeros(max(0, int((dur + 0.02) * FS) - len(x)))])
        x[: int(0.005 * FS)] *= np.linspace(0, 1, int(0.005 * FS))  # make sure it starts from silence
        peak = np.max(np.abs(x)) + 1e-12
        clips.append(x * db(rng.uniform(-24, 0)) / peak)
    return clips


def to_rate(x, fam):
    if fam == "96":
        y = x
    elif fam == "48":
        y = sig.resample_poly(x, 1, 2)
    else:
        y = sig.resample_poly(x, 147, 320)
    return np.clip(y, -1.0, 1.0).astype(np.float32)


def build(force=False):
    common.ensure_dirs()
    for split, cfg in SPLITS.items():
        outs = {fam: os.path.join(common.DATA, fam, split + ".npz") for fam in common.RATES}
        if not force and all(os.path.exists(p) for p in outs.values()):
            print("exists:", split)
            continue
        rng = np.random.default_rng(cfg["seed"])
        clips, kinds = synth_clips(rng, cfg["synth"])
        d = drum_clips(np.random.default_rng(cfg["seed"] + 1), cfg["drums"], cfg["kits"])
        clips += d
        kinds += ["drums"] * len(d)
        f = fluid_clips(np.random.default_rng(cfg["seed"] + 2), cfg["fluid"])
        clips += f
        kinds += ["fluid"] * len(f)
        for fam, path in outs.items():
            os.makedirs(os.path.dirname(path), exist_ok=True)
            rc = [to_rate(c, fam) for c in clips]
            offsets = np.cumsum([0] + [len(c) for c in rc]).astype(np.int64)
            tmp = path + ".tmp.npz"
            np.savez(tmp, audio=np.concatenate(rc), offsets=offsets, kinds=np.array(kinds))
            os.replace(tmp, path)
            print(split, fam, len(rc), "clips", offsets[-1] / common.RATES[fam], "s", flush=True)


def load(fam, split):
    z = np.load(os.path.join(common.DATA, fam, split + ".npz"))
    a, o = z["audio"], z["offsets"]
    return [a[o[i]:o[i + 1]] for i in range(len(o) - 1)], list(z["kinds"])


if __name__ == "__main__":
    build(force="--force" in sys.argv)
