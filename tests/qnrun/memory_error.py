# Filling the heap raises MemoryError once the outer heap has no more room; the program can catch it,
# drop what it held and go on.
hog = []
try:
    while True:
        hog.append([0, 1, 2, 3, 4, 5, 6, 7])
except MemoryError:
    n = len(hog)
    hog = None
    print("MemoryError after", "many" if n > 1000 else n, "blocks")
print("recovered", len([i for i in range(1000)]))
