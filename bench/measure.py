"""Runs one solve as a real process and measures it: build/poisson with piped
answers (stage times parsed from its transcript) or the FreeFem++ script
(times it prints from inside), both under /usr/bin/time -v for the peak
resident memory and the wall time of the whole process."""
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from poisson_io import answers  # noqa: E402

# Stage messages in transcript order; the number is the stage's place in the
# pipeline (15 is the inspection loop, which has no line).
STAGES = [
    (1, "Importing data: ..."),
    (2, "Checking input data consistency: ..."),
    (3, "Creating objects: ..."),
    (4, "Populating nodes: ..."),
    (5, "Populating Dirichlet BC's: ..."),
    (6, "Populating Neumann BC's: ..."),
    (7, "Populating elements: ..."),
    (8, "Comptuting local K's' and f's: ..."),
    (9, "Assembling Global K and f: ..."),
    (10, "Applying Neumann BC's: ..."),
    (11, "Applying Dirichlet BC's: ..."),
    (12, "Solving linear system of equations: ..."),
    (13, "Transfering solution to nodes: ..."),
    (14, "Exporting to results in vtk format: ..."),
    (16, "Deallocating pointers: ..."),
]
STAGE_BY_MESSAGE = {msg: num for num, msg in STAGES}

_DONE = re.compile(r"^(.*?) *\x08\x08\x08 DONE in ([0-9.]+) seconds$")
_TOTAL = re.compile(r"\x08\x08\x08 TOTAL TIME: ([0-9.]+) seconds")
_ITER = re.compile(r"^  Number of iterations: (-?\d+)")
_ERR = re.compile(r"^  Estimated error: (\S+)")


class RunFailed(Exception):
    pass


def parse_transcript(text):
    """Stage seconds by stage number, total, iterations and estimated error."""
    out = {"stages": {}, "total": None, "iterations": None, "error": None}
    # the inspection prompt has no line end, so the teardown line follows it
    for line in text.replace("to exit):", "to exit):\n").splitlines():
        m = _DONE.search(line)
        if m and m.group(1).strip() in STAGE_BY_MESSAGE:
            out["stages"][STAGE_BY_MESSAGE[m.group(1).strip()]] = float(m.group(2))
            continue
        m = _TOTAL.search(line)
        if m:
            out["total"] = float(m.group(1))
            continue
        m = _ITER.search(line)
        if m:
            out["iterations"] = int(m.group(1))
            continue
        m = _ERR.search(line)
        if m:
            out["error"] = float(m.group(1))
    return out


def parse_time_v(text):
    """Peak resident memory (KiB), wall seconds and CPU seconds (user + system)
    from /usr/bin/time -v."""
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    cpu = sum(float(x) for x in re.findall(r"(?:User|System) time \(seconds\): (\S+)", text))
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", text)
    seconds = None
    if wall:
        seconds = 0.0
        for part in wall.group(1).split(":"):
            seconds = seconds * 60 + float(part)
    return (int(rss.group(1)) if rss else None), seconds, cpu


class _Finished:
    def __init__(self, stdout, stderr, returncode, marks):
        self.stdout, self.stderr, self.returncode, self.marks = stdout, stderr, returncode, marks


def _timed(cmd, stdin_text, timeout, env=None, merge_stderr=False):
    """Runs cmd under /usr/bin/time -v, noting the wall-clock arrival of every
    "FFMARK name" line of its output (standard error joins standard output, so
    that an unbuffered stream can carry the marks); also notes the 1-minute load average
    before and after, since on a shared machine it says how far wall times
    are to be trusted."""
    load_before = os.getloadavg()[0]
    with tempfile.NamedTemporaryFile("r", suffix=".time") as tf, \
            tempfile.TemporaryFile("w+") as err:
        full = ["/usr/bin/time", "-v", "-o", tf.name] + cmd
        proc = subprocess.Popen(full, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT if merge_stderr else err,
                                text=True, env=env)
        proc.stdin.write(stdin_text)
        proc.stdin.close()
        killed = []
        timer = threading.Timer(timeout, lambda: (killed.append(True), proc.kill()))
        timer.start()
        lines, marks = [], {}
        for line in proc.stdout:
            if line.startswith("FFMARK "):
                marks[line.split()[1]] = time.monotonic()
            lines.append(line)
        proc.wait()
        timer.cancel()
        if killed:
            raise RunFailed(f"timed out after {timeout} s: {' '.join(cmd)}")
        err.seek(0)
        done = _Finished("".join(lines), err.read(), proc.returncode, marks)
        rss, wall, cpu = parse_time_v(tf.read())
    if done.returncode != 0:
        raise RunFailed(f"exit {done.returncode}: {' '.join(cmd)}\n{done.stderr[-2000:]}")
    info = {"rss_kib": rss, "wall": wall, "cpu": cpu,
            "load": max(load_before, os.getloadavg()[0])}
    return done, info


def run_poisson(binary, folder, method, solver, threads=1, timeout=3600):
    proc, info = _timed([binary], answers(folder, method, solver, threads), timeout)
    out = parse_transcript(proc.stdout)
    missing = [n for n, _ in STAGES if n not in out["stages"]]
    if missing or out["total"] is None:
        raise RunFailed(f"incomplete transcript for {folder} (stages {missing} missing)\n"
                        f"{proc.stdout[-1500:]}\n{proc.stderr[-1500:]}")
    out.update(info)
    out["stderr"] = proc.stderr.strip()
    return out


FF_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                         "freefem", "poisson.edp")
_FFTIME = re.compile(r"FFTIME read (\S+) assembly (\S+) solve (\S+)")
_FFCG = re.compile(r"converge in\s+(\d+)")


def run_freefem(ffdir, dim, mode, eps, solution_out="-", timeout=3600):
    # reference BLAS and one OpenMP thread: the script's clock() then
    # measures the same single-core work as the wall clock
    env = dict(os.environ, OMP_NUM_THREADS="1")
    # stdbuf: FreeFem++ holds back its output otherwise, and the marks would
    # all arrive at the end
    cmd = ["stdbuf", "-o0", "-e0", "FreeFem++", "-nw", "-v", "2" if mode == "cg" else "0", FF_SCRIPT,
           ffdir, str(dim), mode, repr(eps), solution_out]
    proc, info = _timed(cmd, "", timeout, env, merge_stderr=True)
    m = _FFTIME.search(proc.stdout)
    if not m:
        raise RunFailed(f"no timing line from FreeFem++ on {ffdir}\n{proc.stdout[-2000:]}")
    # phases by the wall clock, as our stage times are; the script's own
    # processor-time readings are kept beside them
    cpu_read, cpu_asm, cpu_solve = (float(x) for x in m.groups())
    t = proc.marks
    read, asm, solve = t["read"] - t["start"], t["assembly"] - t["read"], t["solve"] - t["assembly"]
    it = _FFCG.search(proc.stdout)
    return dict(info, read=read, assembly=asm, solve=solve, total=read + asm + solve,
                cpu_read=cpu_read, cpu_assembly=cpu_asm, cpu_solve=cpu_solve,
                iterations=int(it.group(1)) if it else None)
