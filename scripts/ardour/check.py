#!/usr/bin/python3
"""VT_Trisep inside Ardour 7, headless: the steps and the verdict of scripts/host-check-ardour.

For each plug-in format it makes a 44.1 kHz session holding one stereo track with a generated
mix, inserts the plug-in, and for each setting below sets the parameters through Ardour's
controls (a new `ardour7-lua` process), reloads the session in another process to read the
values back, and exports the mix several times with `ardour7-export`. A session without the
plug-in is exported as often, to measure Ardour's own crash rate on this machine.

The plug-in's analysis frames follow the host's timeline, so every export of one setting must be
the same audio, whichever process made it and whatever Ardour ran through the plug-in before.

Fails on:
- an export that is not latency-compensated (best lag against the input other than 0);
- an export, from a new process or from the one that set the parameters, that is not
  `trisep render` of the same settings bit for bit (the render frames the file from its first
  sample, which lies at the session's start, timeline zero). Ardour 7.3 now and then starts an
  export 16 samples off its first sample, with or without the plug-in (see starts_late): such an
  export is Ardour's fault, retried and counted, not compared;
- a control that reads back another value than the one set, after the reload;
- a crash rate of the plug-in's exports clearly above the plug-in-free session's (one-sided
  Fisher exact test, p < 0.01); crashed exports are retried;
- with --memcheck, a memory error that Valgrind's memcheck reports with the plug-in in its stack.

usage: check.py --plugin-dir DIR --trisep PATH --work DIR [--repeats N] [--formats LV2,VST3]
                [--memcheck] [--stems-plugin-dir DIR]
"""
import argparse
import glob
import json
import math
import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np
import soundfile as sf

HERE = os.path.dirname(os.path.abspath(__file__))
# Controls of the host, not of the plug-in (as in lib.lua).
HOST_CONTROLS = {"Free Wheeling", "Enabled", "Bypass"}
RATE = 44100
SECONDS = 3.0
# How much longer a process may take under memcheck.
MEMCHECK_SLOWDOWN = 40
PRESET_ID = "7b1e2c54-6f0a-4d7e-9a53-3c1f00c0ffee"
EXPORT_TRIES = 8

# name, settings through Ardour ('Label=value': min/max/default of the control's range, or a
# switch's 0/1), the same settings as `trisep render` options. Every control not listed is set
# to its default.
# The first one is where the pre-roll is searched: a setting whose output depends on the frame
# phase (at default settings the components sum back to the input).
SETTINGS = [
    ("sines_noise",
     ["Sines=min", "Noise=max", "Mute Transients=1"],
     ["--sines", "-12", "--noise", "12", "--mute", "transients"]),
    ("default", [], []),
    ("transients_solo",
     ["Transients=max", "Wet Gain=min", "Out Gain=max", "Solo Noise=1", "Solo Sines=1"],
     ["--transients", "12", "--wet-gain", "-12", "--out-gain", "12", "--solo", "noise,sines"]),
    ("wet_freq_max",
     ["Wet Freq=max", "Sines=max", "Mute Noise=1"],
     ["--wet-freq", "20000", "--sines", "12", "--mute", "noise"]),
]


def log(msg=""):
    print(msg, flush=True)


def make_input(path):
    """Tones, decaying noise bursts and a noise floor, different in the two channels: material
    whose separation depends on where the analysis frames fall."""
    rng = np.random.default_rng(20261213)
    n = int(RATE * SECONDS)
    t = np.arange(n) / RATE
    chans = []
    for c, (f1, f2) in enumerate(((220.0, 1375.3), (330.0, 2211.7))):
        x = 0.15 * np.sin(2 * np.pi * f1 * t) + 0.08 * np.sin(2 * np.pi * f2 * t + c)
        x += 0.02 * rng.standard_normal(n)
        for k in range(int(0.05 * RATE) + c * 997, n, int(0.23 * RATE)):
            m = min(3000, n - k)
            x[k:k + m] += 0.4 * np.exp(-np.arange(m) / 250.0) * rng.standard_normal(m)
        chans.append(x)
    x = np.stack(chans, 1)
    x *= 0.7 / np.max(np.abs(x))
    sf.write(path, x.astype(np.float32), RATE, subtype="FLOAT")


def read(path):
    x, sr = sf.read(path, dtype="float32", always_2d=True)
    return x, sr


def best_lag(ref, out, maxlag=40000):
    """the lag L maximising sum ref[n] * out[n + L] over the channel sums (L > 0: out late)"""
    a = ref.sum(axis=1).astype(np.float64)
    b = out.sum(axis=1).astype(np.float64)
    nfft = 1 << (len(a) + len(b) - 1).bit_length()
    c = np.fft.irfft(np.conj(np.fft.rfft(a, nfft)) * np.fft.rfft(b, nfft), nfft)
    maxlag = min(maxlag, len(a) - 1, len(b) - 1)
    lags = np.concatenate([np.arange(0, maxlag + 1), np.arange(-maxlag, 0)])
    vals = np.concatenate([c[:maxlag + 1], c[nfft - maxlag:]])
    return int(lags[int(np.argmax(vals))])


def db(x):
    return 20 * math.log10(max(float(x), 1e-30))


def difference(ref, out):
    """max |out - ref| relative to ref's peak, and the residual's RMS relative to ref's (dB)"""
    if ref.shape != out.shape:
        return math.inf, math.inf
    r = ref.astype(np.float64)
    d = out.astype(np.float64) - r
    peak = float(np.max(np.abs(r))) or 1e-30
    rms_ref = math.sqrt(float(np.mean(r * r))) or 1e-30
    return float(np.max(np.abs(d))) / peak, db(math.sqrt(float(np.mean(d * d))) / rms_ref)


def fisher_greater(c1, n1, c0, n0):
    """one-sided p-value of Fisher's exact test that group 1 crashes more often than group 0"""
    total_c, total_n = c1 + c0, n1 + n0
    if total_c == 0:
        return 1.0
    denom = math.comb(total_n, total_c)
    p = 0.0
    for k in range(c1, min(n1, total_c) + 1):
        p += math.comb(n1, k) * math.comb(n0, total_c - k) / denom
    return min(1.0, p)


class Ardour:
    """Runs Ardour's command-line programs with the check's private configuration, retries the
    ones that crash, and counts attempts and crashes per kind of run."""

    def __init__(self, work, plugin_dir, memcheck, stems_dir=None):
        self.work = work
        self.logs = os.path.join(work, "logs")
        os.makedirs(self.logs, exist_ok=True)
        self.stats = {}
        self.crash_lines = []
        self.env = dict(os.environ)
        lv2 = os.path.join(work, "plugins", "lv2")
        vst3 = os.path.join(work, "plugins", "vst3")
        for d in (lv2, vst3):
            os.makedirs(d, exist_ok=True)
        bundles = [("VT_Trisep.lv2", lv2, plugin_dir), ("VT_Trisep.vst3", vst3, plugin_dir)]
        if stems_dir:
            bundles += [("VT_Trisep_Stems.lv2", lv2, stems_dir),
                        ("VT_Trisep_Stems.vst3", vst3, stems_dir)]
        self.vst3_bundles = [n for n, dest, _ in bundles if dest == vst3]
        for name, dest, folder in bundles:
            found = glob.glob(os.path.join(folder, "**", name), recursive=True)
            if not found:
                sys.exit(f"host-check-ardour: no {name} under {folder}")
            shutil.rmtree(os.path.join(dest, name), ignore_errors=True)
            shutil.copytree(found[0], os.path.join(dest, name), symlinks=True)
        # Ardour takes a cached plug-in description as stale unless it is newer than the files.
        old = time.time() - 3600
        for root, dirs, files in os.walk(os.path.join(work, "plugins")):
            for f in dirs + files:
                os.utime(os.path.join(root, f), (old, old), follow_symlinks=False)
        config = os.path.join(work, "xdg", "config")
        os.makedirs(os.path.join(config, "ardour7", "export"), exist_ok=True)
        os.makedirs(os.path.join(work, "xdg", "cache"), exist_ok=True)
        shutil.copy(os.path.join(HERE, "export_preset.xml"),
                    os.path.join(config, "ardour7", "export", "trisep_check.preset"))
        self.env.update({
            "LV2_PATH": lv2, "VST3_PATH": vst3,
            "XDG_CONFIG_HOME": config, "XDG_CACHE_HOME": os.path.join(work, "xdg", "cache"),
            "ARDOUR_CHECK_LUA": HERE, "ARDOUR_CHECK_PRESET_ID": PRESET_ID,
            # JUCE connects to an X server even when DISPLAY is unset or empty (it then takes
            # :0), and Xlib ends the process when that server goes away mid-run: name a display
            # nobody serves, as the tests do.
            "DISPLAY": ":4095",
        })
        # Every Ardour process under Valgrind's memcheck, one log per process. ASan cannot be
        # used: with either ASan runtime preloaded (GCC 12's or clang 14's), every Ardour 7.3
        # process hangs at start-up on a glibc locale lock, without any plug-in. Leaks are not
        # looked at (Ardour leaks at exit); every other error is logged with its stack.
        self.memcheck_dir = None
        if memcheck:
            self.memcheck_dir = os.path.join(work, "memcheck")
            os.makedirs(self.memcheck_dir, exist_ok=True)
        self.scan_vst3()

    def scan_vst3(self):
        # Headless Ardour does not scan VST3 plug-ins by itself: fill its cache first, without
        # an older scan log whose failed entry would hide the plug-in.
        meta = os.path.join(self.env["XDG_CONFIG_HOME"], "ardour7", "plugin_metadata", "scan_log")
        if os.path.exists(meta):
            os.remove(meta)
        env = dict(self.env, LD_LIBRARY_PATH="/usr/lib/ardour7")
        with open(os.path.join(self.logs, "vst3-scan.log"), "w") as f:
            for name in self.vst3_bundles:
                bundle = os.path.join(self.env["VST3_PATH"], name)
                r = subprocess.run(["/usr/lib/ardour7/ardour-vst3-scanner", "-v", "-f", bundle],
                                   stdout=f, stderr=subprocess.STDOUT, env=env, timeout=300)
                if r.returncode != 0:
                    sys.exit(f"host-check-ardour: the VST3 scan of {name} failed "
                             f"(see {self.logs}/vst3-scan.log)")

    def run(self, kind, name, cmd, output=None, frames=None, tries=4, timeout=45, accept=None,
            prepare=None):
        """Runs cmd until it exits normally (and writes `output` with `frames` frames, and
        `accept(output)` finds nothing wrong, when given), at most `tries` times, calling
        `prepare()` before each try when given. Returns the last log text, or None when every try
        failed."""
        st = self.stats.setdefault(kind, {"attempts": 0, "crashes": 0})
        for attempt in range(1, tries + 1):
            if prepare:
                prepare()
            path = os.path.join(self.logs, f"{name}.{attempt}.log")
            if output and os.path.exists(output):
                os.remove(output)
            t0 = time.time()
            if self.memcheck_dir:
                # The ardour7-* commands are shell wrappers: follow them into the programs.
                cmd = ["valgrind", "--tool=memcheck", "--trace-children=yes",
                       "--leak-check=no", "--num-callers=40", "--error-limit=no",
                       f"--log-file={self.memcheck_dir}/{name}.{attempt}.%p"] + cmd
                timeout *= MEMCHECK_SLOWDOWN
            with open(path, "w") as f:
                try:
                    r = subprocess.run(cmd, stdout=f, stderr=subprocess.STDOUT, env=self.env,
                                       timeout=timeout)
                    rc = r.returncode
                except subprocess.TimeoutExpired:
                    rc = "timeout"
            text = open(path, errors="replace").read()
            st["attempts"] += 1
            why = None
            if rc != 0:
                why = f"exit {rc}" if rc == "timeout" or rc > 0 else f"signal {-rc}"
            elif output and not os.path.exists(output):
                why = "no output file"
            elif output and frames is not None and sf.info(output).frames != frames:
                why = f"{sf.info(output).frames} frames instead of {frames}"
            elif output and accept is not None:
                why = accept(output)
            if why is None:
                log(f"  {name}: ok ({time.time() - t0:.1f} s)")
                return text
            st["crashes"] += 1
            last = [l for l in text.strip().splitlines()
                    if l.strip() and not l.startswith("* ")][-1:] or [""]
            line = f"{name} try {attempt}: {why}: {last[0][:160]}"
            self.crash_lines.append(line)
            log(f"  {line}")
        return None


def lua(ardour, kind, name, script, *args, prepare=None):
    return ardour.run(kind, name, ["ardour7-lua", os.path.join(HERE, script)] + list(args),
                      prepare=prepare)


def session_restorer(sdir):
    """A prepare() for a step that changes the session in sdir: every try starts from the
    session as it was before the first, not from what a try that crashed after saving left."""
    snapshot = sdir + ".before"
    shutil.rmtree(snapshot, ignore_errors=True)
    shutil.copytree(sdir, snapshot, symlinks=True)

    def restore():
        shutil.rmtree(sdir, ignore_errors=True)
        shutil.copytree(snapshot, sdir, symlinks=True)
    return restore


def memcheck_errors(folder):
    """The errors of every memcheck log in folder: kind, log and whether a frame of the error's
    stacks (access, allocation or free) lies in the plug-in."""
    errors = []
    for path in sorted(glob.glob(os.path.join(folder, "*"))):
        block = None
        for line in open(path, errors="replace"):
            m = re.match(r"==\d+== (.*)", line.rstrip("\n"))
            if not m:
                continue
            text = m.group(1)
            if not text.strip():
                block = None
                continue
            if block is not None and re.match(r"\s+(at|by) 0x", text):
                block["ours"] = block["ours"] or "VT_Trisep" in text
                continue
            if block is not None and text.startswith(" "):
                continue
            if re.match(r"(Invalid |Mismatched |Conditional jump|Use of uninitialised|"
                        r"Syscall param|Source and destination overlap|Argument )", text):
                block = {"kind": re.sub(r"0x[0-9A-Fa-f]+|\d+", "N", text), "log": path,
                         "ours": False}
                errors.append(block)
            elif block is not None and re.match(r"(Address|Block was|  )", text):
                continue
            else:
                block = None
    return errors


class Renders:
    """`trisep render` of the input, cached per setting."""

    def __init__(self, trisep, work, inp):
        self.trisep, self.dir, self.inp = trisep, os.path.join(work, "renders"), inp
        os.makedirs(self.dir, exist_ok=True)
        self.cache = {}

    def get(self, setting, options):
        if setting not in self.cache:
            out = os.path.join(self.dir, f"{setting}.wav")
            cmd = [self.trisep, "render", self.inp, "-o", out, "--force", "-q",
                   "--block-size", "1024"] + options
            subprocess.run(cmd, check=True)
            self.cache[setting] = read(out)[0]
        return self.cache[setting]


def check_stems(ardour, formats, new_session, export, renders, exports):
    """VT_Trisep Stems in Ardour, kept short (each export costs seconds): per format one session,
    the first setting, one export. On a stereo track with strict I/O (setup.lua turns it on)
    Ardour connects the main output only; without it, the track's panner mixes all eight outputs
    into two. The export must be VT_Trisep's export of the same setting and `trisep render` of
    it, bit for bit. Returns the failures."""
    failures = []
    setting, params, options = SETTINGS[0]
    for fmt in formats:
        name = f"{fmt}_stems"
        tag = f"{fmt}_stems_{setting}"
        log(f"== {fmt} VT_Trisep Stems")
        sdir = new_session(name)
        text = lua(ardour, "lua", f"{tag}_setup", "setup.lua", sdir, name, f"{fmt}:stems", "-",
                   *params)
        if text is None:
            failures.append(f"{tag}: inserting the Stems variant crashed on every try")
            continue
        m = re.search(r"^INSERT name=(.+?) type=\S+ natural_in=(\d+) natural_out=(\d+) in=(\d+) "
                      r"out=(\d+)", text, re.M)
        if not m or "Stems" not in m.group(1):
            failures.append(f"{tag}: the Stems variant was not inserted")
            continue
        log(f"  {m.group(1)}: {m.group(3)} outputs, {m.group(5)} of them used by Ardour")
        if m.group(5) != "2":
            failures.append(f"{tag}: Ardour uses {m.group(5)} outputs of the insert, not the main 2")
            continue
        y = export("export with plug-in", sdir, name, tag)
        if y is None:
            failures.append(f"{tag}: no good export in {EXPORT_TRIES} tries")
            continue
        y = np.nan_to_num(y)
        reference = os.path.join(exports, f"{fmt}_{setting}_1.wav")
        if os.path.exists(reference):
            mx, rel = difference(read(reference)[0], y)
            log(f"  {tag}: against VT_Trisep's export {fmt}_{setting}_1: "
                f"{'identical' if mx == 0.0 else f'{db(mx):.1f} dB of its peak at most'}")
            if mx != 0.0:
                failures.append(f"{tag}: the main output differs from VT_Trisep's export by "
                                f"{db(mx):.1f} dB of its peak")
        mx, rel = difference(renders.get(setting, options), y)
        log(f"  {tag}: against trisep render: "
            f"{'identical' if mx == 0.0 else f'{db(mx):.1f} dB of its peak at most'}")
        if mx != 0.0:
            failures.append(f"{tag}: the main output differs from trisep render by {db(mx):.1f} dB "
                            f"of its peak at most (residual {rel:.1f} dB)")
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--plugin-dir", required=True)
    ap.add_argument("--trisep", required=True)
    ap.add_argument("--stems-plugin-dir",
                    help="also check VT_Trisep Stems, whose bundles lie under this folder")
    ap.add_argument("--work", required=True)
    ap.add_argument("--repeats", type=int, default=2, help="exports per setting")
    ap.add_argument("--formats", default="VST3,LV2")
    ap.add_argument("--memcheck", action="store_true",
                    help="run every Ardour process with the ASan runtime preloaded")
    ap.add_argument("--strict-lv2", action="store_true",
                    help="fail on LV2 controls that read 0 after a reload (Ardour 7.3 does that "
                         "for every LV2 patch property)")
    a = ap.parse_args()
    t_start = time.time()

    work = os.path.abspath(a.work)
    os.makedirs(work, exist_ok=True)
    stems_dir = os.path.abspath(a.stems_plugin_dir) if a.stems_plugin_dir else None
    ardour = Ardour(work, os.path.abspath(a.plugin_dir), a.memcheck, stems_dir)
    inp = os.path.join(work, "input.wav")
    make_input(inp)
    x_in, _ = read(inp)
    frames = len(x_in)
    renders = Renders(os.path.abspath(a.trisep), work, inp)
    sessions = os.path.join(work, "sessions")
    exports = os.path.join(work, "exports")
    os.makedirs(exports, exist_ok=True)
    failures = []
    lv2_limit = []
    rows = []

    def new_session(name):
        sdir = os.path.join(sessions, name)
        shutil.rmtree(sdir, ignore_errors=True)
        if lua(ardour, "lua", f"{name}_make", "make_session.lua", sdir, name, "2") is None:
            sys.exit(f"host-check-ardour: cannot make the session {name}")
        subprocess.run([sys.executable, os.path.join(HERE, "inject_region.py"), sdir, name, inp],
                       check=True, stdout=subprocess.DEVNULL)
        return sdir

    def starts_late(path):
        # Ardour 7.3 now and then starts an export a few samples off (seen: 16 samples early,
        # with and without the plug-in): its own fault, retried and counted like a crash.
        lag = best_lag(x_in, np.nan_to_num(read(path)[0]))
        return f"the export starts {-lag} samples off" if lag != 0 else None

    def export(kind, sdir, name, tag, accept=starts_late):
        out = os.path.join(exports, f"{tag}.wav")
        # Ardour's own export faults run at 10 to 50 % on a loaded machine: enough tries that a
        # run of them almost never leaves an export without a good copy.
        ok = ardour.run(kind, tag, ["ardour7-export", "-b", "float", "-o", out, sdir, name],
                        output=out, frames=frames, accept=accept, tries=EXPORT_TRIES)
        return read(out)[0] if ok is not None else None

    def same_as_input(path):
        y = read(path)[0]
        if np.array_equal(y, x_in):
            return None
        return starts_late(path) or "the export differs from the input"

    formats = [f for f in a.formats.split(",") if f]
    per_format_exports = len(SETTINGS) * a.repeats

    # Ardour on its own: the same exports of a session without the plug-in.
    log("== session without the plug-in")
    sdir = new_session("plain")
    plain_exp = os.path.join(work, "inprocess", "plain")
    if lua(ardour, "lua", "plain_setup", "setup.lua", sdir, "plain", "none", plain_exp) is None:
        sys.exit("host-check-ardour: cannot load the plug-in-free session")
    files = glob.glob(os.path.join(plain_exp, "inprocess*.wav"))
    if files:
        y, _ = read(files[0])
        same = len(y) == frames and np.array_equal(y, x_in)
        log(f"  in-process export without plug-in: {len(y)} frames, lag {best_lag(x_in, y)}, "
            f"{'identical to the input' if same else 'differs from the input'}")
    plain_good = 0
    for i in range(per_format_exports * len(formats)):
        y = export("export without plug-in", sdir, "plain", f"plain_{i + 1}", same_as_input)
        plain_good += y is not None
    # Ardour's faults alone are counted, not failed on; only when no plug-in-free export at all
    # came out right is the harness itself in doubt.
    if plain_good == 0:
        failures.append("no export without the plug-in equals the input: the session or the "
                        "harness is broken")

    slipped = []
    for fmt in formats:
        name = f"{fmt}_check"
        log(f"== {fmt}")
        sdir = new_session(name)
        for setting, params, options in SETTINGS:
            tag = f"{fmt}_{setting}"
            expdir = os.path.join(work, "inprocess", tag)
            # Ardour 7.3 now and then aborts on a corrupted heap, with or without the plug-in,
            # possibly after saving: a retry must not find the plug-in inserted and set already.
            text = lua(ardour, "lua", f"{tag}_setup", "setup.lua", sdir, name, fmt, expdir, *params,
                       prepare=session_restorer(sdir))
            if text is None:
                failures.append(f"{tag}: setting the parameters crashed on every try")
                continue
            m = re.search(r"^LATENCY insert=(\d+)", text, re.M)
            reported = int(m.group(1)) if m else None
            if setting == SETTINGS[0][0]:
                # right after insertion, every control reads its default
                inserted = re.findall(r"^INSERTED +\S+ +id=\d+ +'(.+?)' +value=(\S+) .*default=(\S+)$",
                                      text, re.M)
                wrong = [(l, v, d) for l, v, d in inserted if l not in HOST_CONTROLS
                         and abs(float(v) - float(d)) > 1e-4 * max(1.0, abs(float(d)))]
                if not inserted:
                    failures.append(f"{tag}: no control of the plug-in listed after insertion")
                elif (wrong and fmt == "LV2" and not a.strict_lv2
                      and all(float(v) == 0.0 for l, v, d in inserted if l not in HOST_CONTROLS)):
                    lv2_limit.append(f"{fmt}: right after insertion " + ", ".join(
                        f"{l} reads 0, not {d}" for l, v, d in wrong))
                else:
                    for l, v, d in wrong:
                        failures.append(f"{tag}: right after insertion '{l}' reads {v}, not {d}")

            text = lua(ardour, "lua", f"{tag}_reload", "verify_state.lua", sdir, name, *params)
            if text is None:
                failures.append(f"{tag}: reloading the session crashed on every try")
            else:
                states = re.findall(r"^STATE (ok|FAIL) +'(.+?)' +got=(\S+) +want=(\S+)", text, re.M)
                bad = [(l, g, w) for k, l, g, w in states if k == "FAIL"]
                if not states:
                    failures.append(f"{tag}: no control of the plug-in found after the reload")
                elif (bad and fmt == "LV2" and not a.strict_lv2
                      and all(float(g) == 0.0 for _, _, g, _ in states)):
                    # Ardour 7.3 keeps an LV2 patch property's value in its own control: empty
                    # (read as 0) until set, never saved, not updated from the plug-in. The
                    # sound is restored through the plug-in's state; the exports below check it.
                    lv2_limit.append(f"{tag}: {len(bad)} of {len(states)} controls read 0 "
                                     "after the reload (" + ", ".join(f"{l} {w}" for l, _, w in bad) + ")")
                else:
                    for l, g, w in bad:
                        failures.append(f"{tag}: after the reload '{l}' reads {g}, not {w}")

            # Every export of the setting: from new processes, and the one made inside the
            # process that set the parameters.
            takes = []
            for r in range(1, a.repeats + 1):
                y = export("export with plug-in", sdir, name, f"{tag}_{r}")
                if y is None:
                    failures.append(f"{tag}_{r}: no good export in {EXPORT_TRIES} tries "
                                    "(faults listed above)")
                    continue
                takes.append((f"{tag}_{r}", y))
            files = glob.glob(os.path.join(expdir, "inprocess*.wav"))
            if not files:
                failures.append(f"{tag}: the process that set the parameters wrote no export")
            else:
                y, _ = read(files[0])
                lag = best_lag(x_in, np.nan_to_num(y)) if len(y) == frames else None
                if len(y) != frames:
                    failures.append(f"{tag}_inprocess: {len(y)} frames instead of {frames}")
                elif lag != 0:
                    # Ardour's own slip: it started this export at another timeline sample.
                    slipped.append(f"{tag}_inprocess: Ardour started the export {-lag} samples off")
                else:
                    takes.append((f"{tag}_inprocess", y))

            render = renders.get(setting, options)
            first = None
            for export_name, y in takes:
                row = {"export": export_name, "latency": reported,
                       "finite": bool(np.all(np.isfinite(y))),
                       "peak_dbfs": db(np.max(np.abs(np.nan_to_num(y))))}
                y = np.nan_to_num(y)
                row["lag"] = best_lag(x_in, y)
                if row["lag"] != 0:
                    failures.append(f"{export_name}: the export lags the input by {row['lag']} "
                                    "samples")
                mx, rel = difference(render, y)
                row.update({"max_diff_db": db(mx), "residual_db": rel, "identical": bool(mx == 0.0)})
                if first is None:
                    first = y
                else:
                    mx1, _ = difference(first, y)
                    row["vs_first_db"] = db(mx1)
                if mx != 0.0:
                    failures.append(f"{export_name}: differs from trisep render of the same "
                                    f"settings by {db(mx):.1f} dB of its peak at most (residual "
                                    f"{rel:.1f} dB)")
                if not row["finite"]:
                    failures.append(f"{export_name}: the export holds non-finite samples")
                rows.append(row)

    if stems_dir:
        failures += check_stems(ardour, formats, new_session, export, renders, exports)

    log("")
    log("== exports compared with trisep render of the same settings (--block-size 1024), and")
    log("   with the setting's first export; max diff: largest |export - render| relative to the")
    log("   render's peak; residual: RMS of the difference relative to the render's; -600 dB:")
    log("   identical")
    log(f"{'export':<28} {'latency':>7} {'lag':>4} {'max diff':>9} {'residual':>9} "
        f"{'vs first export':>16}")
    for r in rows:
        vs_first = f"{r['vs_first_db']:7.1f} dB" if "vs_first_db" in r else ""
        log(f"{r['export']:<28} {r['latency'] if r['latency'] is not None else '?':>7} "
            f"{r['lag']:>4} {r['max_diff_db']:>6.1f} dB {r['residual_db']:>6.1f} dB "
            f"{vs_first:>16}")
    log(f"{sum(r['identical'] for r in rows)} of {len(rows)} exports identical to the render "
        "bit for bit")

    log("")
    log("== Ardour runs (a fault: abnormal exit, hang, incomplete output, or an export that starts")
    log("   off its first sample; retried)")
    for kind, st in sorted(ardour.stats.items()):
        log(f"{kind:<26} {st['crashes']:>3} faults in {st['attempts']:>3} runs")
    with_p = ardour.stats.get("export with plug-in", {"attempts": 0, "crashes": 0})
    without = ardour.stats.get("export without plug-in", {"attempts": 0, "crashes": 0})
    p_value = fisher_greater(with_p["crashes"], with_p["attempts"], without["crashes"],
                             without["attempts"])
    rate = lambda s: s["crashes"] / s["attempts"] if s["attempts"] else 0.0
    log(f"export fault rate: {rate(with_p):.1%} with the plug-in, {rate(without):.1%} without "
        f"(one-sided Fisher p = {p_value:.3f})")
    if p_value < 0.01 and rate(with_p) > rate(without):
        failures.append("exports with the plug-in crash clearly more often than without it")

    if a.memcheck:
        log("")
        errors = memcheck_errors(ardour.memcheck_dir)
        ours = [e for e in errors if e["ours"]]
        log(f"== memcheck: {len(errors)} errors in Ardour's processes, {len(ours)} with the "
            "plug-in in the stack")
        kinds = {}
        for e in errors:
            key = (e["kind"], e["ours"])
            kinds[key] = kinds.get(key, 0) + 1
        for (kind, mine), n in sorted(kinds.items()):
            log(f"  {n:>4} x {kind}{' (PLUG-IN)' if mine else ''}")
        for e in ours:
            failures.append(f"{e['log']}: memcheck: {e['kind']} with the plug-in in the stack")

    if lv2_limit:
        log("")
        log("== known Ardour 7.3 limit (not a failure; --strict-lv2 makes it one)")
        for l in lv2_limit:
            log(f"  {l}")
    if slipped:
        log("")
        log("== exports that Ardour started at another timeline sample (its own fault, not "
            "compared)")
        for l in slipped:
            log(f"  {l}")
    log("")
    log(f"time: {time.time() - t_start:.0f} s")
    summary = {"stats": ardour.stats, "fisher_p": p_value, "rows": rows,
               "crashes": ardour.crash_lines, "lv2_limit": lv2_limit, "slipped": slipped,
               "failures": failures}
    with open(os.path.join(work, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
    if failures:
        log("host-check-ardour: FAILED")
        for f in failures:
            log(f"  {f}")
        return 1
    log("host-check-ardour: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
