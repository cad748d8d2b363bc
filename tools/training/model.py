"""The network (one LSTM layer of 40 units, dense output, skip connection), its
initialisation, JSON export in the layout the plug-in's loader reads and an independent numpy forward pass."""
import json
import math
import os

import numpy as np
import torch

HIDDEN = 40
KEYS = ["rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0", "lin.weight", "lin.bias"]
MODEL_DATA = {"model": "SimpleRNN", "input_size": 1, "skip": 1, "output_size": 1, "unit_type": "LSTM",
              "num_layers": 1, "hidden_size": HIDDEN, "bias_fl": True}


class Net(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.rec = torch.nn.LSTM(1, HIDDEN, batch_first=True)
        self.lin = torch.nn.Linear(HIDDEN, 1)

    def forward(self, x, state=None):
        """x: (batch, time, 1). Returns (dense(h) + x, state)."""
        h, state = self.rec(x, state)
        return self.lin(h) + x, state


def chrono_init(net, t_max, seed):
    """Chrono initialisation: per unit T log-uniform in [2, t_max] samples; forget bias log(T-1),
    input bias its negative (PyTorch gate order i, f, g, o; the hh biases of i and f are zeroed)."""
    g = torch.Generator().manual_seed(seed)
    u = torch.rand(HIDDEN, generator=g, dtype=torch.float64)
    T = torch.exp(math.log(2.0) + u * (math.log(t_max) - math.log(2.0)))
    bf = torch.log(T - 1.0)
    with torch.no_grad():
        net.rec.bias_ih_l0[HIDDEN:2 * HIDDEN] = bf.float()
        net.rec.bias_ih_l0[0:HIDDEN] = -bf.float()
        net.rec.bias_hh_l0[0:2 * HIDDEN] = 0.0


def state_arrays(net):
    sd = net.state_dict()
    return {k: sd[k].detach().cpu().float().numpy() for k in KEYS}


def to_json_text(net):
    sd = state_arrays(net)
    out = {"model_data": MODEL_DATA, "state_dict": {k: sd[k].tolist() for k in KEYS}}
    # tolist() gives Python floats equal to the float32 values; repr() prints the shortest
    # decimal that round-trips, so reading them back as float32 is exact.
    text = json.dumps(out)
    assert "\n" not in text
    return text


def write_json_atomic(net, path):
    """Write to a temporary name in the same folder and rename; returns the final path."""
    tmp = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".tmp")
    with open(tmp, "w") as f:
        f.write(to_json_text(net))
        f.flush()
        os.fsync(f.fileno())
    return tmp


def load_json(path):
    with open(path) as f:
        d = json.load(f)
    return d


def net_from_json(path):
    d = load_json(path)
    net = Net()
    sd = {k: torch.tensor(np.array(d["state_dict"][k], dtype=np.float32)) for k in KEYS}
    net.load_state_dict(sd)
    return net


def check_json_layout(path):
    """Checks the layout the C++ loader expects; returns a list of problems (empty when fine)."""
    problems = []
    with open(path) as f:
        text = f.read()
    if "\n" in text.rstrip("\n"):
        problems.append("not one line")
    d = json.loads(text)
    if list(d.keys()) != ["model_data", "state_dict"]:
        problems.append("top-level keys %s" % list(d.keys()))
    if d.get("model_data") != MODEL_DATA or list(d["model_data"].keys()) != list(MODEL_DATA.keys()):
        problems.append("model_data differs")
    sd = d["state_dict"]
    if list(sd.keys()) != KEYS:
        problems.append("state_dict keys %s" % list(sd.keys()))
    shapes = {"rec.weight_ih_l0": (160, 1), "rec.weight_hh_l0": (160, 40), "rec.bias_ih_l0": (160,),
              "rec.bias_hh_l0": (160,), "lin.weight": (1, 40), "lin.bias": (1,)}
    for k, s in shapes.items():
        a = np.array(sd[k])
        if a.shape != s:
            problems.append(f"{k} shape {a.shape}")
        if not np.all(np.isfinite(a)):
            problems.append(f"{k} not finite")
    return problems


def numpy_forward(json_dict, x):
    """Independent float32 forward pass straight from the file's arrays (gate rows i, f, g, o)."""
    sd = {k: np.array(v, dtype=np.float32) for k, v in json_dict["state_dict"].items()}
    Wih = sd["rec.weight_ih_l0"][:, 0]
    Whh = sd["rec.weight_hh_l0"]
    b = sd["rec.bias_ih_l0"] + sd["rec.bias_hh_l0"]
    lw = sd["lin.weight"][0]
    lb = sd["lin.bias"][0]
    h = np.zeros(HIDDEN, np.float32)
    c = np.zeros(HIDDEN, np.float32)
    y = np.empty(len(x), np.float32)
    sigm = lambda a: np.float32(1) / (np.float32(1) + np.exp(-a))
    H = HIDDEN
    for n, xn in enumerate(np.asarray(x, np.float32)):
        z = Wih * xn + Whh @ h + b
        i = sigm(z[0:H])
        f = sigm(z[H:2 * H])
        gg = np.tanh(z[2 * H:3 * H])
        o = sigm(z[3 * H:4 * H])
        c = f * c + i * gg
        h = o * np.tanh(c)
        y[n] = np.dot(lw, h) + lb + xn
    return y


def torch_forward(net, x):
    with torch.no_grad():
        y, _ = net(torch.as_tensor(np.asarray(x, np.float32)).view(1, -1, 1))
    return y.view(-1).numpy()
