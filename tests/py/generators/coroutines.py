# Coroutines driven by hand: await chains run to completion on the first send, which raises
# StopIteration with the result; exceptions propagate through awaits.
async def leaf(x):
    return x * 2

async def middle(x):
    a = await leaf(x)
    b = await leaf(a)
    return a + b

async def failing():
    await leaf(1)
    raise ValueError("inside")

async def catching():
    try:
        await failing()
    except ValueError as e:
        return "caught " + e.args[0]

def run(coro):
    try:
        coro.send(None)
    except StopIteration as e:
        return e.value
    return "suspended"

print(type(middle(1)).__name__)
c = middle(3)
print(run(c))
print(run(catching()))
try:
    run(failing())
except ValueError as e:
    print("propagated", e.args)
