# select.poll over in-memory streams (compared with poll.exp: the host cannot poll these): event masks,
# registering again, modify, unregister, one-shot ipoll, errors reported for a closed stream, a wait
# that ends by its time-out, and objects that cannot be polled.
import io
import select

print(select.POLLIN, select.POLLOUT, select.POLLERR, select.POLLHUP)
a, b = io.StringIO("text"), io.BytesIO()
p = select.poll()
p.register(a)
p.register(b, select.POLLIN)
def show(events):
    return sorted(("a" if obj is a else "b", ev) for obj, ev in events)
print(show(p.poll()), show(p.poll(0)), show(p.poll(None)))
p.register(a, select.POLLOUT)  # again: the mask is replaced
p.modify(b, 0)
print(show(p.poll(0)))
print(show(p.ipoll(0)))
print(show(p.ipoll(0, 1)), show(p.poll(0)))  # one-shot: a reported once, then disarmed
print(show(p.poll(20)))  # nothing armed: the wait ends by its time-out
p.modify(a, select.POLLIN | select.POLLOUT)
b.close()
print(show(p.poll(0)))  # a closed stream reports an error
p.unregister(b)
p.unregister(a)
print(p.poll(0))
try:
    p.unregister(a)
except KeyError:
    print("KeyError")
try:
    p.modify(a, select.POLLIN)
except OSError as e:
    print("OSError", e.errno)
for obj in ([], 5, "text"):
    try:
        p.register(obj)
    except OSError:
        print("OSError for", type(obj).__name__)
