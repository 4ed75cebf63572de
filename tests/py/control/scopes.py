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

# compile/eval/exec: modes, namespaces, code objects run in new globals, and the errors.
g2 = {}
l2 = {}
exec("y = 7\nz = y * 6", g2, l2)
print("y" in g2, l2["z"])
prog = compile("w = base + 1", "<prog>", "exec")
ns = {"base": 41}
exec(prog, ns)
print(ns["w"])
print(eval(compile("3 * 4", "<e>", "eval")))
for bad in [lambda: compile("x", "<m>", "bogus"), lambda: eval("1", 5), lambda: eval("1 +"), lambda: exec("def")]:
    try:
        bad()
    except ValueError:
        print("ValueError")
    except TypeError:
        print("TypeError")
    except SyntaxError:
        print("SyntaxError")
print(eval("counter", None, None) == counter)
