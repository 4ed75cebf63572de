# A task whose queue was collected is in no queue any more: it may join another one.
import _asyncio
import gc


def queued(task):
    q = _asyncio.TaskQueue()
    q.push(task)
    try:
        _asyncio.TaskQueue().push(task)
    except ValueError as e:
        print("refused while queued:", e)


t = _asyncio.Task(iter([]))
queued(t)
[[i] for i in range(50)]  # overwrites what may still point at the dropped queue
gc.collect()
gc.collect()
q2 = _asyncio.TaskQueue()
q2.push(t)
print(q2.peek() is t, q2.pop() is t)
