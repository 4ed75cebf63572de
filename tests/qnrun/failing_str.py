# The traceback printer finishes when the exception's message cannot be made: an argument whose __repr__
# raises stands as "<exception str() failed>", the traceback above it intact.
class Unprintable:
    def __repr__(self):
        raise ValueError("no repr")


def fail():
    raise KeyError(Unprintable(), 2)


print("before")
fail()
