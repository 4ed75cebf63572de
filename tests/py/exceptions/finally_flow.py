# finally blocks entered by return, break and continue; return inside finally; with blocks.
log = []

def ret_in_try():
    try:
        return "try"
    finally:
        log.append("finally after return")

def ret_in_finally():
    try:
        return "try"
    finally:
        return "finally"

def swallow():
    try:
        raise ValueError
    finally:
        return "swallowed"

print(ret_in_try(), ret_in_finally(), swallow(), log)

def loop():
    out = []
    for i in range(5):
        try:
            try:
                if i == 1:
                    continue
                if i == 3:
                    break
                out.append(i)
            finally:
                out.append("f1")
        finally:
            out.append("f2")
    out.append("end")
    return out

print(loop())

def while_finally():
    n = 0
    while True:
        try:
            n += 1
            if n < 3:
                continue
            return n
        finally:
            log.append(n)

print(while_finally(), log)


def deep_return():
    for a in [1]:
        for b in [2]:
            try:
                return a + b
            finally:
                log.append("deep")

print(deep_return(), log[-1])

# break and continue inside a running finally block drop what the block was doing (here an exception).
def break_in_finally():
    out = []
    for i in range(3):
        try:
            out.append(i)
            raise ValueError
        finally:
            break
    return out

def continue_in_finally():
    out = []
    for i in range(3):
        try:
            if i == 1:
                return "not reached"
            out.append(i)
        finally:
            continue
    return out

print(break_in_finally(), continue_in_finally())
