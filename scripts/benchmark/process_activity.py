"""What a running process has done since a given moment: the CPU time of all its threads and how
often they went to sleep, each sleep being a wake-up to come."""

import ctypes
import os
import time

libc = ctypes.CDLL(None)


def cpu_clock(pid):
    """The process's CPU-time clock. It counts in nanoseconds and keeps the time of threads that
    have ended; /proc/PID/stat counts whole clock ticks of 10 ms, too coarse for a goal of a few
    tens of milliseconds over an idle window."""
    clock = ctypes.c_int()
    error = libc.clock_getcpuclockid(pid, ctypes.byref(clock))
    if error:
        raise SystemExit(f"measure: no CPU-time clock for process {pid}: {os.strerror(error)}")
    return clock.value


def voluntary_switches(pid):
    """Each live thread's voluntary context switches so far, by thread id."""
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        raise SystemExit(f"measure: process {pid} has ended")
    counts = {}
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                for line in status:
                    if line.startswith("voluntary_ctxt_switches:"):
                        counts[tid] = int(line.split()[1])
                        break
        except (FileNotFoundError, ProcessLookupError):
            pass  # the thread ended after the listing
    if not counts:
        raise SystemExit(f"measure: process {pid} shows no thread's context switches")
    return counts


class ProcessActivity:
    """The share of a core and the wake-ups a second of a process from when this is made. Wake-ups
    are the voluntary context switches of its threads, which the kernel keeps per live thread
    only: a thread that starts later counts from zero, and one that ends counts up to the last
    look at it, so look() often. What a thread does after the last look before it ends, and a
    thread that starts and ends between two looks, are missed."""

    def __init__(self, pid):
        self.pid = pid
        self.clock = cpu_clock(pid)
        self.start = voluntary_switches(pid)
        self.last = dict(self.start)
        self.cpu_start = time.clock_gettime(self.clock)
        self.started = time.monotonic()

    def seconds(self):
        return time.monotonic() - self.started

    def look(self):
        self.last.update(voluntary_switches(self.pid))

    def cpu_percent(self):
        cpu = time.clock_gettime(self.clock) - self.cpu_start
        return 100 * cpu / self.seconds()

    def wake_ups_per_s(self):
        self.look()
        wake_ups = sum(count - self.start.get(tid, 0) for tid, count in self.last.items())
        return wake_ups / self.seconds()
