print("a runs as", __name__)
TOP = "a"
