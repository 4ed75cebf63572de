# Class keywords: metaclass= with __prepare__, __new__, __init__ and __call__, its methods and properties
# as class attributes, inherited by subclasses; and __init_subclass__ receiving the other keywords.


class Registry(type):
    names = []

    def __new__(mcs, name, bases, ns):
        ns["registered"] = True
        cls = super().__new__(mcs, name, bases, ns)
        Registry.names.append(name)
        return cls


class Base(metaclass=Registry):
    pass


class Child(Base):
    pass


print(Registry.names, Child.registered, type(Base) is Registry, isinstance(Child, Registry))


class Prepared(type):
    @classmethod
    def __prepare__(mcs, name, bases, **kw):
        print("prepare", name, sorted(kw))
        return {"injected": 1}

    def __new__(mcs, name, bases, ns, **kw):
        return super().__new__(mcs, name, bases, ns)


class P(metaclass=Prepared):
    x = 2


print(P.injected, P.x)


class Plugin:
    plugins = []

    def __init_subclass__(cls, tag=None, **kw):
        super().__init_subclass__(**kw)
        cls.tag = tag
        Plugin.plugins.append(cls.__name__)


class A(Plugin, tag="a"):
    pass


class B(A):
    pass


print(Plugin.plugins, A.tag, B.tag)


class Explicit:
    @classmethod
    def __init_subclass__(cls):
        print("subclass", cls.__name__)


class E(Explicit):
    pass


for src in ("class Z(bogus=1): pass", "class Y(Plugin, bogus=1): pass"):
    try:
        exec(src)
    except TypeError:
        print("TypeError")


class Counting(type):
    made = 0

    def __init__(cls, name, bases, ns):
        super().__init__(name, bases, ns)
        Counting.made += 1
        cls.serial = Counting.made


class First(metaclass=Counting):
    pass


class Second(First):
    pass


print(First.serial, Second.serial, super(Counting, First).__init__("X", (), {}))


class Singleton(type):
    _instances = {}
    def __call__(cls, *args, **kw):
        if cls not in Singleton._instances:
            Singleton._instances[cls] = super().__call__(*args, **kw)
        return Singleton._instances[cls]
class Config(metaclass=Singleton):
    def __init__(self, v=1):
        self.v = v
a = Config(5)
b = Config(7)
print(a is b, a.v, type(a).__name__)
class WithMethods(type):
    def describe(cls):
        return 'class ' + cls.__name__
    @property
    def upper_name(cls):
        return cls.__name__.upper()
class K(metaclass=WithMethods):
    pass
class L(K):
    pass
print(K.describe(), L.describe(), K.upper_name, hasattr(K(), 'describe'))
print(K().__class__.__name__)
