# Task objects outside a scheduler: attributes and which of them may be written, done(), the states an
# await goes through, cancel() on each kind of wait, and the errors for misuse (each would otherwise
# corrupt a queue or the heap).
import _asyncio
from _asyncio import Task, TaskQueue

def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)

class CancelledError(BaseException):
    pass

_task_queue = TaskQueue()
cur_task = None

t = Task("coro", globals())
print(t.coro, t.data, t.state, t.ph_key, t.done())
t.data = 5
t.state = None
print(t.data, t.state, t.done())
t.state = False
print(t.done())
for name in ("coro", "ph_key", "other"):
    show("set " + name, lambda: setattr(t, name, 1))
for name in ("data", "state"):
    show("del " + name, lambda: delattr(t, name))
show("missing", lambda: t.nosuch)
show("no args", lambda: Task())
show("three args", lambda: Task(1, {}, 2))
show("keyword", lambda: Task(1, globals=globals()))
show("globals not a dict", lambda: Task(1, [1]))
show("queue args", lambda: TaskQueue(1))

# Awaiting: the first get-iterator swaps True for the waiters' queue; a finished task becomes False.
t = Task(None)
it = t.__await__()
print(it is t, type(t.state).__name__, t.__await__() is t, type(t.state).__name__)
t.state = None
t.__await__()
print(t.state)

# One resumption while the task runs parks the current task in the waiters' queue.
waiter = Task("waiter")
cur_task = waiter
t = Task("target")
t.__await__()
print(next(t), waiter.data is t, t.state.peek() is waiter)
# Finished: StopIteration without a value, or the stored exception, on every await.
t.state = None
t.data = None
show("done, no data", lambda: next(t))
t.data = StopIteration(42)
show("first await", lambda: next(t))
t.__await__()
show("second await", lambda: next(t))
print(t.state)
t.data = ValueError("failed")
show("stored failure", lambda: next(t))

# State written from Python: waiting on it is refused, not taken as a queue.
t = Task(None)
t.state = 5
show("await odd state", lambda: t.__await__())
t = Task(None)
t.__await__()
t.state = "not a queue"
show("resume odd state", lambda: next(t))
t = Task(None)
show("resume before await", lambda: next(t))

# push: only tasks, small-int keys, and a task in no queue (also not as the root of another queue).
q = TaskQueue()
a = Task("a")
show("push int", lambda: q.push(5))
show("push key", lambda: q.push(a, "soon"))
show("push big key", lambda: q.push(a, 2**40))
show("push arg count", lambda: q.push())
q.push(a, 1)
show("push again", lambda: q.push(a, 2))
other = TaskQueue()
show("push to other", lambda: other.push(a, 2))
show("remove int", lambda: q.remove(None))
print(q.pop() is a, q.peek(), a.data)

# cancel()
cur_task = Task("current")
show("cancel self", lambda: cur_task.cancel())
done = Task("done")
done.state = None
print("cancel finished", done.cancel())

class Waitable:
    def __init__(self):
        self.removed = []
    def remove(self, task):
        self.removed.append(task.coro)

# Waiting on an object with remove(): taken off it and queued to run now.
w = Waitable()
t = Task("blocked")
t.data = w
print("cancel blocked", t.cancel(), w.removed, _task_queue.peek() is t, t.data is CancelledError)
_task_queue.pop()

# Sleeping into the future: moved to the front, due now. Already due: left where it is, only marked.
import time
def ticks():
    return (time.monotonic_ns() // 1000000 - 65536) & 0x1FFFFFFF
def near_now(key):
    return abs(((key - ticks() + 2**28) & 0x1FFFFFFF) - 2**28) < 5000

sleeper = Task("sleeper")
early = Task("early")
_task_queue.push(early, (ticks() - 1000) & 0x1FFFFFFF)
_task_queue.push(sleeper, (ticks() + 100000) & 0x1FFFFFFF)
print("cancel sleeper", sleeper.cancel(), sleeper.data is CancelledError, near_now(sleeper.ph_key))
early_key = early.ph_key
print("cancel due", early.cancel(), early.data is CancelledError, early.ph_key == early_key)
print([_task_queue.pop().coro, _task_queue.pop().coro], _task_queue.peek())
# push without a key: due now.
_task_queue.push(early)
print("default key", near_now(early.ph_key))
_task_queue.pop()

# Waiting on a task that waits on a task: the innermost one is cancelled.
inner = Task("inner")
middle = Task("middle")
outer = Task("outer")
middle.data = inner
outer.data = middle
print("cancel chain", outer.cancel(), inner.data is CancelledError, middle.data is inner, outer.data is middle)
# Tasks that wait on each other are an error, not an endless walk.
x, y = Task("x"), Task("y")
x.data = y
y.data = x
show("cancel loop", lambda: x.cancel())
x.data = x
show("cancel self loop", lambda: x.cancel())

# The context must hold the keys the module reads.
saved_queue = _task_queue
del _task_queue
show("no queue key", lambda: Task("t").cancel())
_task_queue = 5
show("queue not a queue", lambda: Task("t").cancel())
_task_queue = saved_queue
cur_task = 7
t = Task(None)
t.__await__()
show("current not a task", lambda: next(t))

# The context is held by the interpreter, not only by whoever passed it.
import gc
def make_context():
    Task(None, {"cur_task": None, "_task_queue": TaskQueue(), "CancelledError": KeyError})
make_context()
gc.collect()
junk = [[i] * 4 for i in range(200)]
t = Task(None)
print("held context", t.cancel(), t.data is KeyError)
