"""The export and check step every model file goes through, constructed (construct.py) or trained
(gradient/train.py): write under a temporary name, check the layout, run an independent numpy forward
pass against torch and the JSON round trip, measure the file, and only then rename it into place."""
import json
import os
import time

import numpy as np

import common
import measure
import model as M
from common import log


def export_verified(net, name, final, mpath, val, test_clips, env_floor_db, extra):
    """Writes the model file under a temporary name, checks its layout, a numpy forward pass against torch
    (within 1e-5) and the JSON round trip, measures it (ESRs, step test, static curve) into mpath, and only
    then renames it into place. Returns False (and leaves nothing behind) when a check fails."""
    fs = common.parse(name)["fs"]
    val_clips, val_t, val_w = val
    tmp = M.write_json_atomic(net, final)
    problems = M.check_json_layout(tmp)
    jnet = M.net_from_json(tmp)
    jd = M.load_json(tmp)
    probe = np.concatenate([test_clips[0][: fs // 2], measure.step_signal(fs)[int(0.45 * fs):int(0.65 * fs)]])
    y_np = M.numpy_forward(jd, probe)
    y_t = M.torch_forward(jnet, probe)
    y_orig = M.torch_forward(net, probe)
    verify = float(np.max(np.abs(y_np - y_t)))
    roundtrip = float(np.max(np.abs(y_orig - y_t)))
    log(f"numpy vs torch max diff {verify:.2e}, json round trip {roundtrip:.2e}, layout problems {problems}")
    if verify > 1e-5 or roundtrip > 0 or problems:
        log("VERIFICATION FAILED")
        os.remove(tmp)
        return False
    test_t = measure.targets_for(test_clips, name)
    test_w = measure.weights_for(test_clips, fs, env_floor_db)
    te, ten = measure.evaluate(jnet, test_clips, test_t, test_w)
    ve, ven = measure.evaluate(jnet, val_clips, val_t, val_w)
    beh = measure.behaviour(jnet, name)
    metrics = dict(name=name, val_esr=ve, val_norm_esr=ven, test_esr=te, test_norm_esr=ten, numpy_max_diff=verify,
                   finished=time.strftime("%Y-%m-%d %H:%M:%S"), **extra, **beh)
    with open(mpath + ".tmp", "w") as f:
        json.dump(metrics, f, indent=1)
    os.replace(mpath + ".tmp", mpath)
    os.replace(tmp, final)
    log(f"DONE {name}: val ESR {ve:.4f} test ESR {te:.4f} static err {beh['static_err_db']:.2f} dB "
        f"attack {beh['attack_ms']:.2f}/{beh['teacher_attack_ms']:.2f} ms release {beh['release_ms']:.0f}/"
        f"{beh['teacher_release_ms']:.0f} ms silence {beh['silence_peak']:.1e} polarity {beh['polarity']:+.0f}")
    return True
