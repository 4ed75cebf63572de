# select.select over in-memory streams (compared with select_lists.exp: the host cannot select these):
# the three lists in the order given, an object in two lists, a closed stream, a wait ended by its
# time-out, and bad arguments.
import io
import select

a, b, c = io.StringIO("text"), io.BytesIO(), io.BytesIO(b"x")
names = {id(a): "a", id(b): "b", id(c): "c"}


def show(result):
    return [[names[id(obj)] for obj in part] for part in result]


print(show(select.select([c, a, b], [b, a], [a, b, c])))
print(show(select.select([], [], [], 0)), show(select.select((a,), [], [], 0.02)))
print(show(select.select([], [], [a], 0.01)))  # nothing exceptional: ends by its time-out
b.close()
print(show(select.select([b], [b], [b], None)))  # a closed stream is readable, writable and in error
for args in (([5], [], []), ([], [], [], -1), ([], [], [], "1"), (None, [], [])):
    try:
        select.select(*args)
    except Exception as e:
        print(type(e).__name__)
