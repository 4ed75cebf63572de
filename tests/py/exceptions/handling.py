# try/except/else/finally, matching by class and tuple, re-raise, context and cause, exceptions as values.
def classify(x):
    try:
        if x == 0:
            raise ValueError("zero")
        if x == 1:
            raise KeyError("one")
        if x == 2:
            raise TypeError
        result = "fine"
    except (KeyError, TypeError) as e:
        result = "lookup or type " + repr(type(e) is KeyError)
    except ValueError as e:
        result = "value " + e.args[0]
    else:
        result += " (else)"
    finally:
        result += " [finally]"
    return result

for x in range(4):
    print(classify(x))

def reraise():
    try:
        raise IndexError("inner")
    except IndexError:
        raise

try:
    reraise()
except LookupError as e:
    print("caught", type(e) is IndexError, e.args)

def chained():
    try:
        1 // 0
    except ZeroDivisionError:
        raise RuntimeError("while handling")

try:
    chained()
except RuntimeError as e:
    print(type(e.__context__) is ZeroDivisionError, e.__cause__, e.__suppress_context__)

def caused():
    raise ValueError("outer") from KeyError("root")

try:
    caused()
except ValueError as e:
    print(type(e.__cause__) is KeyError, e.__cause__.args, e.__suppress_context__)

try:
    raise ValueError("hidden") from None
except ValueError as e:
    print(e.__cause__, e.__suppress_context__)

def nested():
    log = []
    try:
        try:
            log.append("body")
            raise OSError(5)
        finally:
            log.append("inner finally")
    except OSError as e:
        log.append("outer except " + repr(e.args))
    finally:
        log.append("outer finally")
    return log

print(nested())

try:
    raise 5
except TypeError:
    print("raise 5 -> TypeError")

try:
    raise
except RuntimeError:
    print("bare raise -> RuntimeError")

e = ValueError(1, 2)
print(e.args, isinstance(e, Exception), isinstance(e, BaseException), isinstance(e, KeyError))
print(repr(ValueError()), KeyError("k").args)
try:
    raise StopIteration
except Exception as exc:
    print("StopIteration is an Exception", type(exc) is StopIteration)

# An error raised by an operation inside a handler chains the handled exception; an exception that
# already has a context keeps it while it passes through other handlers.
def op_in_handler():
    try:
        raise KeyError
    except KeyError:
        1 // 0

try:
    op_in_handler()
except ZeroDivisionError as e:
    print("context", type(e.__context__) is KeyError)

def raised_while_handling():
    try:
        raise KeyError("c")
    except KeyError:
        raise ValueError("b")

def passes_through():
    try:
        raise IndexError("a")
    except IndexError:
        try:
            raised_while_handling()
        except ValueError as e:
            return type(e.__context__).__name__

print(passes_through())
