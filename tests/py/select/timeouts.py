# Time-outs that are not numbers of milliseconds (compared with timeouts.exp: the host cannot select these
# streams): NaN is refused, infinity is no limit at all (a ready stream answers at once), and a time-out
# too long to count is the longest the wait can count.
import io
import select

ready = io.StringIO("text")
for timeout in (float("nan"), float("inf"), 1e30, 0.0, None):
    try:
        print(timeout, select.select([ready], [], [], timeout)[0] == [ready])
    except ValueError as e:
        print(timeout, "ValueError", e)
p = select.poll()
p.register(ready, select.POLLIN)
for timeout in (float("nan"), float("inf"), -1.0, 1e30, 0):
    try:
        print(timeout, [ev for obj, ev in p.poll(timeout)])
    except ValueError as e:
        print(timeout, "ValueError", e)
try:
    select.select([], [], [], -1.0)
except ValueError as e:
    print("negative:", e)
