# Regular expressions: compiled and one-off patterns over log-like lines (search, match with groups,
# split, sub with templates and functions), checksummed. The driver rewrites the SCALE line (a percentage).
import re

SCALE = 100  # percent of the full size

levels = ["INFO", "WARN", "ERROR", "DEBUG"]
lines = []
for i in range(200):
    lines.append("2026-09-%02d 12:%02d:%02d %s [worker-%d] request id=%d took %dms from 10.0.%d.%d user_%d" % (
        1 + i % 28, i % 60, (i * 7) % 60, levels[i % 4], i % 5, 1000 + i * 37, (i * 13) % 900, i % 256,
        (i * 3) % 256, i % 17))

entry = re.compile("(\\d+)-(\\d+)-(\\d+) (\\d+):(\\d+):(\\d+) (\\w+) \\[(\\w+)-(\\d+)\\]")
took = re.compile("took (\\d+)ms")
addr = re.compile("(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)")
spaces = re.compile(" +")
word = re.compile("[A-Za-z_]+")

check = 0
for rep in range(1 + 20 * SCALE // 100):
    for line in lines:
        m = entry.match(line)
        check += int(m.group(3)) + int(m.group(9)) + len(m.group(7)) + m.end()
        t = took.search(line)
        check += int(t.group(1)) + t.start(1)
        a = addr.search(line)
        check += sum(int(g) for g in a.groups())
        check += len(spaces.split(line))
        check += len(re.sub("user_(\\d+)", "u<\\1>", line))
        check += len(word.sub(lambda w: w.group(0)[:2], line))
        if re.search("ERROR|WARN", line):
            check += 1
        if re.match("\\d+-\\d+-0[1-9]", line):
            check += 3
    check %= 1000003
print(check)
