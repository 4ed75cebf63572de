# warnings.warn under each filter action: printed as "Category: message" on the console, raised, or
# dropped; the category of a warning instance is its class. Misuse raises TypeError/ValueError.
import warnings

class MyWarning(FutureWarning):
    pass

def attempt(f):
    try:
        r = f()
        print("ok", r)
    except Exception as e:
        print(type(e).__name__, e)

warnings.warn("plain")
warnings.warn("future", FutureWarning)
warnings.warn("mine", category=MyWarning, stacklevel=2)
warnings.warn(MyWarning("an instance"), FutureWarning)
warnings.warn(123)
warnings.warn("again", None)

warnings.simplefilter("ignore")
warnings.warn("not shown")
warnings.simplefilter("error")
attempt(lambda: warnings.warn("now raised"))
attempt(lambda: warnings.warn("typed", FutureWarning))
instance = MyWarning("same object")
try:
    warnings.warn(instance)
except MyWarning as e:
    print("raised the instance itself:", e is instance)
warnings.simplefilter(action="always", category=MyWarning)
warnings.warn("always shown")
warnings.warn("always shown")
for action in ("default", "module", "once"):
    warnings.simplefilter(action)
    warnings.warn(action)

attempt(lambda: warnings.warn("x", int))
attempt(lambda: warnings.warn("x", ValueError))
attempt(lambda: warnings.warn())
attempt(lambda: warnings.warn("x", Warning, 1, 2))
attempt(lambda: warnings.warn("x", colour=1))
attempt(lambda: warnings.warn("x", message="y"))
attempt(lambda: warnings.simplefilter(append=True))
attempt(lambda: warnings.simplefilter("bogus"))
attempt(lambda: warnings.simplefilter(3))
attempt(lambda: warnings.simplefilter("error", int))
