# Module globals, global statements inside functions, deletion and name errors.
counter = 0

def bump():
    global counter
    counter += 1
    return counter

bump()
bump()
print(counter)

def shadow():
    counter = 100
    return counter

print(shadow(), counter)
value = 1
del value
try:
    value
except NameError:
    print("NameError")

def unbound():
    if False:
        local = 1
    return local

try:
    unbound()
except NameError:
    print("unbound")

print(eval("counter + 40"))
g = {"a": 2}
exec("b = a * 21", g)
print(g["b"])
code = compile("a * 3", "<expr>", "eval")
print(eval(code, {"a": 5}))
