# TaskQueue ordering: ties keep push order, keys compare in the wrapped 29-bit tick space, removal
# from every position of the heap, and a long random mix of push/remove/pop checked against a list.
import _asyncio

MASK = 0x1FFFFFFF

def tasks(n):
    return [_asyncio.Task(i) for i in range(n)]

def drain(q):
    out = []
    while q.peek() is not None:
        out.append(q.pop().coro)
    return out

q = _asyncio.TaskQueue()
print("empty", q.peek(), drain(q))
try:
    q.pop()
except IndexError as e:
    print("IndexError", e)

# Equal keys: the earlier push comes out first.
ts = tasks(4)
for t in ts:
    q.push(t, 7)
print("ties", drain(q))

# A key up to 2**28 - 1 ahead sorts after the present; 2**28 or more ahead wraps round and sorts before.
for ahead in (1, 2**28 - 1, 2**28, 2**28 + 1, 2**29 - 1):
    now, later = tasks(2)
    q.push(now, 1000)
    q.push(later, (1000 + ahead) & MASK)
    print("ahead", ahead, drain(q))
e, f = tasks(2)
q.push(e, MASK - 2)  # just before the wrap
q.push(f, 3)         # just after it
print("across zero", drain(q))

# Removal by position. Pushing 0, 5, 4, 3 gives root 0 with children 3, 4, 5 (first to last).
def shaped():
    q = _asyncio.TaskQueue()
    ts = tasks(10)
    for k in (0, 5, 4, 3):
        q.push(ts[k], k)
    return q, ts

for victim, name in ((0, "root"), (3, "first child"), (4, "middle child"), (5, "last child")):
    q, ts = shaped()
    q.remove(ts[victim])
    print("remove", name, q.peek().coro, end=" ")
    # Further pushes and pops must still see every task: a stale last-child link would lose some.
    for k in (9, 1, 8, 2):
        q.push(ts[k], k)
    print(drain(q))

q, ts = shaped()
q.remove(ts[7])  # in no heap
other = _asyncio.TaskQueue()
other.push(ts[6], 6)
q.remove(ts[6])  # the root of another queue
print("remove outsiders", drain(q), drain(other))

# A removed or popped task may be pushed again.
q, ts = shaped()
q.remove(ts[4])
q.push(ts[4], 1)
t = q.pop()
q.push(t, 10)
print("requeued", drain(q))

# Random mix against a sorted list of (key, id); keys straddle the wrap, so order by offset from base.
seed = 12345
def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return (seed >> 8) % n

base = MASK - 5000
pool = tasks(60)
q = _asyncio.TaskQueue()
model = []
used_offsets = set()
bad = 0
for step in range(1500):
    op = rand(10)
    free = [t for t in pool if all(t is not m[1] for m in model)]
    if op < 5 and free:
        t = free[rand(len(free))]
        off = rand(100000)
        while off in used_offsets:
            off = rand(100000)
        used_offsets.add(off)
        q.push(t, (base + off) & MASK)
        model.append((off, t))
    elif op < 7 and model:
        i = rand(len(model))
        q.remove(model[i][1])
        model.pop(i)
    elif model:
        model.sort(key=lambda m: m[0])
        want = model.pop(0)[1]
        got = q.pop()
        if got is not want:
            bad += 1
    head = q.peek()
    if (head is None) != (not model):
        bad += 1
model.sort(key=lambda m: m[0])
rest = drain(q)
print("random", bad, rest == [m[1].coro for m in model], len(rest))
