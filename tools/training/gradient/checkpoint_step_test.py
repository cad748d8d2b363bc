"""Measures the current and the best state of a running model's checkpoint (step test, static curve).
  /usr/bin/python3 tools/training/gradient/checkpoint_step_test.py S_R5_C_44 [more names]"""
import os
import sys

os.environ.setdefault("OMP_NUM_THREADS", "1")
# The shared modules (common, model, measure, export, make_data, report) are one folder up.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import numpy as np
import torch

import common
import measure
import model as M

torch.set_num_threads(1)
for name in sys.argv[1:]:
    ck = torch.load(os.path.join(common.CKPT, name + ".pt"))
    st = ck["state"]
    for label, sd in (("current", ck["net"]), ("best", st["best_state"])):
        if sd is None:
            continue
        net = M.Net()
        net.load_state_dict(sd)
        b = measure.behaviour(net, name)
        print(f"{name} {label} epoch {st['epoch']} batch {st['batch']} | static err {b['static_err_db']:.2f} dB | "
              f"attack {b['attack_ms']:.2f}/{b['teacher_attack_ms']:.2f} ms | release {b['release_ms']:.0f}/"
              f"{b['teacher_release_ms']:.0f} ms | GR {b['gr_db']:.2f}/{b['teacher_gr_db']:.2f} dB | "
              f"silence {b['silence_peak']:.1e} | polarity {b['polarity']:+.0f}", flush=True)
        gm, gt = np.array(b["static_model_db"]), np.array(b["static_teacher_db"])
        print("   static gain model-teacher dB at -40,-30,-20,-10,0:", np.round((gm - gt)[[0, 10, 20, 30, 40]], 2))
