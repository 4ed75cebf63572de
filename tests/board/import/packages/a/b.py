print("a.b runs as", __name__)
X = 1
