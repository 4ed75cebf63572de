# What a running process costs the host, read from /proc: CPU time of all its threads and resident memory.
# Shared by the idle-board test and bench (import it with tools/ on sys.path).
import os


def cpu_seconds(pid):
    """User and system time of every thread of the process, in seconds (counted in clock ticks)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0
