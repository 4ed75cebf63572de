# A mix of forms in less common combinations.
import sys


def make(n, scale=2, *, offset=lambda v: v + 1):
    def inner(k=n * scale):
        total = 0
        for i in range(k):
            total += offset(i)
        return total

    return inner


@make
class Decorated:
    pass


class Meta(type):
    pass


class WithMeta(object, metaclass=Meta):
    attr: int = 3

    def __init__(self, *args, **kwargs):
        self.args, self.kwargs = args, kwargs
        del self.args

    def __repr__(self):
        return "<%s %r>" % (type(self).__name__, self.kwargs)


def gen():
    try:
        yield 1
    except GeneratorExit:
        raise
    finally:
        yield 2


def loops(data):
    out = []
    for i, (a, b) in enumerate(data):
        while a:
            a -= 1
            if a == b:
                break
        else:
            continue
        try:
            out.append(i)
        finally:
            continue
    return out


def unpack(seq):
    first, *middle, last = seq
    (a, b), [c, *d] = middle[:2], last
    return first, a, b, c, d


if __name__ == "__main__":
    print(make(3)(), loops([(3, 1), (0, 0)]), unpack([1, (2, 3), [4, 5, 6]]), file=sys.stderr)
