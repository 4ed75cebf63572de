REAL = "real"


def __getattr__(name):
    if name.startswith("no_"):
        raise AttributeError(name)
    return "made up " + name
