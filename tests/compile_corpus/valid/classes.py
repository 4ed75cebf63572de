# Classes: bases and keywords, methods, super(), class attributes, nested scopes through classes.
class Base:
    x = 1

    def method(self):
        return self.x


class Child(Base, metaclass=type):
    def method(self):
        return super().method() + 1

    @staticmethod
    def s():
        return __class__


def f():
    x = 1

    class C:
        x = 2

        def m(self):
            return x

        y = [x for _ in range(2)]

    return C().m()


class Empty():
    pass


class Nested:
    class Inner:
        def get(self):
            return Nested
