# Scheduler: many tasks sleeping and waking in a task queue ordered by due time, with some tasks
# cancelling others (taken out of the queue and made due at once). Uses _asyncio.TaskQueue where it
# exists and an equivalent over heapq elsewhere. Keys carry the task number in their low digits, so
# no two are equal and the wake order (hence the checksum) is the same under both queues.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size

N_TASKS = 256  # a power of two, so the 29-bit wrapped keys keep the task number
MASK = 0x1FFFFFFF

try:
    from _asyncio import Task, TaskQueue

    def key_of(due, ident):
        return (due * N_TASKS + ident) & MASK
except ImportError:
    import heapq

    class Task:
        def __init__(self, coro):
            self.coro = coro
            self.entry = None

    class TaskQueue:
        # Removal marks the entry dead; pop skips dead entries. A dead entry may share its key with a
        # live one, so a push count breaks the tie before the task is compared.
        def __init__(self):
            self.heap = []
            self.pushes = 0

        def push(self, task, key):
            self.pushes += 1
            task.entry = [key, self.pushes, task]
            heapq.heappush(self.heap, task.entry)

        def pop(self):
            while True:
                key, _, task = heapq.heappop(self.heap)
                if task is not None:
                    task.entry = None
                    return task

        def remove(self, task):
            if task.entry is not None:
                task.entry[2] = None
                task.entry = None

    def key_of(due, ident):
        return due * N_TASKS + ident


def sleeper(seed):
    # How long each wake-up sleeps next; now and then it asks to cancel another task (negative).
    x = seed
    while True:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        amount = 1 + (x >> 16) % 97
        yield -amount if x & 15 == 0 else amount


queue = TaskQueue()
tasks = []
gens = []
due = []
for ident in range(N_TASKS):
    t = Task(ident)
    tasks.append(t)
    gens.append(sleeper(ident * 7919 + 1))
    due.append(ident % 13)
    queue.push(t, key_of(due[ident], ident))

check = 0
for _ in range(200000 * SCALE // 100):
    t = queue.pop()
    ident = t.coro
    now = due[ident]
    amount = next(gens[ident])
    if amount < 0:
        amount = -amount
        victim = (ident + 37) % N_TASKS
        queue.remove(tasks[victim])
        due[victim] = now + 1
        queue.push(tasks[victim], key_of(due[victim], victim))
    due[ident] = now + amount
    queue.push(t, key_of(due[ident], ident))
    check = (check * 31 + ident * (now % 1000)) % 1000003
print(check, sum(due) % 1000003)
