# A small scheduler written over _asyncio, as a user's asyncio package would be: tasks that sleep,
# await other tasks (their results and failures), wait on an event, and are cancelled in each of
# those waits. The clock is virtual and runs ahead of the real one, so the order below is exact.
import _asyncio
from _asyncio import Task, TaskQueue
import time

MASK = 0x1FFFFFFF

def real_ticks():
    return (time.monotonic_ns() // 1000000 - 65536) & MASK

def ticks_diff(a, b):
    return ((a - b + 2**28) & MASK) - 2**28

class CancelledError(BaseException):
    pass

_task_queue = TaskQueue()
cur_task = None
now = (real_ticks() + 2**27) & MASK  # later than any real tick while this runs
log = []

class _Sleep:
    def __init__(self, ms):
        self.ms = ms
    def __await__(self):
        _task_queue.push(cur_task, (now + self.ms) & MASK)
        yield

def sleep_ms(ms):
    return _Sleep(ms)

class Event:
    def __init__(self):
        self.waiting = TaskQueue()
    def set(self):
        while self.waiting.peek():
            _task_queue.push(self.waiting.pop(), now)
    def wait(self):
        return _EventWait(self)

class _EventWait:
    def __init__(self, event):
        self.event = event
    def __await__(self):
        self.event.waiting.push(cur_task)
        cur_task.data = self.event.waiting  # what cancel() takes it off
        yield

def create_task(coro):
    t = Task(coro, globals())
    _task_queue.push(t, now)
    return t

def finish(t, er):
    # Waiters run next; the task keeps its outcome for them (and for later awaits).
    if t.state is True:
        t.state = None
    else:
        while t.state.peek():
            _task_queue.push(t.state.pop(), now)
        t.state = False
    t.data = er

def run(main):
    global cur_task, now
    main_task = create_task(main)
    while _task_queue.peek():
        t = _task_queue.pop()
        if ticks_diff(t.ph_key, now) > 0:
            now = t.ph_key
        cur_task = t
        try:
            exc = t.data
            if exc is None:
                t.coro.send(None)
            else:
                t.data = None
                t.coro.throw(exc)
        except (StopIteration, Exception, CancelledError) as er:
            finish(t, er)
    return main_task

def say(*args):
    log.append(" ".join(str(a) for a in args))

async def worker(name, delays):
    for d in delays:
        await sleep_ms(d)
        say(name, "woke after", d)
    return name.upper()

async def failing():
    await sleep_ms(5)
    raise ValueError("broken")

async def guarded(name, coro_fn):
    try:
        await coro_fn()
    except CancelledError:
        say(name, "cancelled")
        raise

async def main():
    a = create_task(worker("a", [30, 30]))
    b = create_task(worker("b", [10, 40, 5]))
    say("main awaits a")
    say("a returned", await a)
    say("b done?", b.done())
    say("b returned", await b, "and again", await b)

    f = create_task(failing())
    try:
        await f
    except ValueError as e:
        say("awaited failure:", e)
    try:
        await f
    except ValueError as e:
        say("again:", e)

    # Cancel a sleeper: it runs at once, ahead of a task due 1 ms later, and is thrown CancelledError.
    s = create_task(guarded("sleeper", lambda: sleep_ms(1000)))
    quick = create_task(worker("quick", [1]))
    await sleep_ms(0)
    say("cancel sleeper", s.cancel(), "again", s.cancel())
    await sleep_ms(2)
    say("sleeper done", s.done(), type(s.data).__name__)
    try:
        await s
    except CancelledError:
        say("await cancelled task raises CancelledError")

    # Cancel an event waiter: removed from the event, so a later set() does not wake it twice.
    ev = Event()
    w = create_task(guarded("waiter", ev.wait))
    w2 = create_task(guarded("other waiter", ev.wait))
    await sleep_ms(0)
    w.cancel()
    await sleep_ms(0)
    ev.set()
    await sleep_ms(0)
    say("waiter states", w.done(), w2.done(), ev.waiting.peek())

    # Cancel a task that awaits another: the inner one gets it, the outer one sees it come out.
    inner = create_task(guarded("inner", lambda: sleep_ms(500)))
    async def outer_fn():
        try:
            await inner
        except CancelledError:
            say("outer saw the cancel")
            return "outer handled it"
    outer = create_task(outer_fn())
    await sleep_ms(0)
    outer.cancel()
    say("outer returned", await outer)
    try:
        cur_task.cancel()
    except RuntimeError as e:
        say("main:", e)
    return "main done"

t = run(main())
print("\n".join(log))
print(type(t.data).__name__, t.data.value, t.state)
