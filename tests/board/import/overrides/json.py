# Stands in for the built-in json module: a file of that name on sys.path wins.
SOURCE = "file"


def dumps(value):
    return "json.py says " + repr(value)
