def inner(n):
    if n == 0:
        raise ValueError("deep")
    inner(n - 1)

def outer():
    try:
        inner(2)
    except ValueError:
        raise KeyError("while handling")

print("before")
outer()
print("never")
