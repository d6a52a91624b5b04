"""Wall and processor seconds of a command run a few times: the median of
each, since one timing on this shared machine moves by 10-40 %."""
import resource
import statistics
import subprocess
import sys
import time


def cpu_seconds():
    """User and system seconds of the finished children so far."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def wall(command, repeat):
    """Median wall and CPU seconds of `command`, which must succeed. On a
    busy machine the CPU seconds are the steadier figure."""
    times, cpu = [], []
    for _ in range(repeat):
        start, used = time.perf_counter(), cpu_seconds()
        done = subprocess.run(command, capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        cpu.append(cpu_seconds() - used)
        if done.returncode != 0:
            sys.exit("failed: %s\n%s" % (" ".join(command[:4]), done.stderr))
    return statistics.median(times), statistics.median(cpu)
