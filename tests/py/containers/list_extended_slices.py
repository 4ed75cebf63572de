# Assigning to and deleting a list's extended slices (a step other than 1), as CPython has them: the new
# items must match the slice in number, the source may be the list itself or any iterable.
def show(text, f):
    try:
        print(text, "->", f())
    except ValueError as e:
        print(text, "->", type(e).__name__, e)
    except TypeError:
        print(text, "-> TypeError")


def assigned(index, value, n=10):
    lst = list(range(n))
    lst[index] = value
    return lst


def deleted(index, n=10):
    lst = list(range(n))
    del lst[index]
    return lst


def self_assigned():
    lst = list(range(6))
    lst[::2] = lst[1::2]
    lst[::-1] = lst
    return lst


show("l[::2] = 'abcde'", lambda: assigned(slice(None, None, 2), "abcde"))
show("l[::-3] = four zeros", lambda: assigned(slice(None, None, -3), [0, 0, 0, 0]))
show("l[1:8:2] = iter", lambda: assigned(slice(1, 8, 2), iter([7, 8, 9, 10])))
show("l[8:1:-2] = tuple", lambda: assigned(slice(8, 1, -2), (1, 2, 3, 4)))
show("l[100::2] = []", lambda: assigned(slice(100, None, 2), []))
show("l[::2] = [1, 2]", lambda: assigned(slice(None, None, 2), [1, 2]))
show("l[::2] = 5", lambda: assigned(slice(None, None, 2), 5))
show("l[::-1] = l, the list itself", self_assigned)
show("del l[::3]", lambda: deleted(slice(None, None, 3)))
show("del l[::-2]", lambda: deleted(slice(None, None, -2)))
show("del l[7:2:-2]", lambda: deleted(slice(7, 2, -2)))
show("del l[100::2]", lambda: deleted(slice(100, None, 2)))
show("del l[::1]", lambda: deleted(slice(None, None, 1)))
show("del l[::2] of []", lambda: deleted(slice(None, None, 2), 0))
show("del l[1::2] of one", lambda: deleted(slice(1, None, 2), 1))
