lambda: 0
lambda x, y=1, *a, z, **k: x
lambda *, a: a
lambda **k: k
f = lambda: (yield)

def f(): pass

def f(a, b=1, *args, c, d=2, **kwargs) -> int:
    return a

def f(*, a): pass

def f(a: int = 1, *b: str, c: float, **d: dict) -> None: ...

def f(a, a): pass

def f():
    return

def g():
    yield
    yield 1
    yield 1, 2
    x = yield
    y = yield from z

def outer():
    x = 1
    def inner():
        nonlocal x
        global y
        x = 2
    return inner

@dec
def f(): pass

@a.b.c
@d(1, e=2)
class C: pass

class A: pass
class B(): pass
class C(A, B, metaclass=M, **k): pass

class C:
    '''doc'''
    x = 1
    def m(self):
        return self.x
    @staticmethod
    def s(): pass

async def f():
    await x
    async with a as b, c: pass
    async for i in b:
        pass
    return await y

if a:
    pass
elif b:
    pass
elif c:
    pass
else:
    pass

if x: a; b

while 1:
    break
else:
    continue

for x in y: pass
for x, in y: pass
for (x, y) in z: pass
for x, y in 1, 2: pass
else: pass

try:
    a
except:
    b

try:
    a
except E:
    b
except (F, G) as e:
    c
else:
    d
finally:
    e

try:
    a
finally:
    b

with a: pass
with a as b, c as d: pass
with a as (b, c): pass

import a
import a.b.c
import a as b, c.d as e

from a import b
from a import b as c, d
from a import (b,)
from a import (b as c, d)
from a import *

from . import a
from .a import b
from ..a.b import c
from ... import x
from .... import y

def f(a, b=1, /, c=2, *args, d, **kw): return *args, a

lambda x, /, y=1: x
