#!/usr/bin/env python3
# Reference cases for the integer tests, computed by the host's Python at test time.
# Usage: int_cases.py edges|random|conv SEED COUNT. Each line is one case:
#   E <rpn tokens> = <repr of the result, or !ExceptionName>
#   B <decimal> <base> <text in that base>          int(text, base) and bin/oct/hex
#   T <decimal> <length> <little|big> <0|1> <hex or !ExceptionName>   to_bytes
#   F <hex> <little|big> <decimal>                    from_bytes
#   L <decimal> <bit_length>
import random
import sys

BINARY = ["+", "-", "*", "//", "%", "&", "|", "^", "<<", ">>", "**", "divmod",
          "<", "<=", ">", ">=", "==", "!="]
UNARY = ["neg", "inv", "abs", "pos"]
COMPARISONS = {"<", "<=", ">", ">=", "==", "!="}

EDGE_MAGNITUDES = [0, 1, 2**15, 2**16, 2**30, 2**31, 2**32, 2**64,
                   (2**30) - 1, (2**31) - 1, (2**64) - 1, 0xFFFF_FFFF_FFFF_FFFF_FFFF,
                   3**100 + 12345]
# Dividend/divisor pairs whose quotient estimates are too large (the add-back step of long division).
ADD_BACK_PAIRS = [(0x7FFF800000000000, 0x800000000001), (0x800000000003, 0x200000001),
                  (0x7FFFFFFF0000000000000000, 0x7FFFFFFF00000001), (2**96 - 1, 2**64 - 2**32 + 1)]


def edge_values():
    vals = []
    for m in EDGE_MAGNITUDES:
        vals.append(m)
        if m:
            vals.append(-m)
    return vals


def apply(op, args):
    if op == "divmod":
        return divmod(*args)
    if op == "pow3":
        return pow(*args)
    if op in UNARY:
        x = args[0]
        return {"neg": -x, "inv": ~x, "abs": abs(x), "pos": +x}[op]
    a, b = args
    return eval("a %s b" % op)


def result_text(f):
    try:
        return repr(f())
    except Exception as e:  # the test compares exception classes by name
        return "!" + type(e).__name__


def allowed_right_operand(op, b):
    if op in ("<<", ">>"):
        return -2 <= b <= 200
    if op == "**":
        return 0 <= b <= 40
    return True


def edges(out):
    vals = edge_values()
    for a in vals:
        for b in vals + [3, 7, 31, 63, 100]:
            for op in BINARY:
                if not allowed_right_operand(op, b):
                    continue
                if op == "**" and abs(a) > 2**64 and b > 3:
                    continue
                out.append("E %d %d %s = %s" % (a, b, op, result_text(lambda: apply(op, (a, b)))))
        for op in UNARY:
            out.append("E %d %s = %s" % (a, op, result_text(lambda: apply(op, (a,)))))
    for u, v in ADD_BACK_PAIRS:
        for su in (1, -1):
            for sv in (1, -1):
                for op in ("//", "%", "divmod"):
                    a, b = su * u, sv * v
                    out.append("E %d %d %s = %s" % (a, b, op, result_text(lambda: apply(op, (a, b)))))


def random_int(rng):
    kind = rng.random()
    if kind < 0.25:
        return rng.randint(-2**31, 2**31)
    if kind < 0.35:
        return rng.choice(edge_values()) + rng.randint(-2, 2)
    if kind < 0.5:
        # Digit patterns that stress carries and quotient estimates: runs of 0xffff, 0x8000 and 0.
        n = rng.randint(1, 12)
        v = 0
        for _ in range(n):
            v = (v << 16) | rng.choice([0, 0xFFFF, 0x8000, 0x7FFF, 1, rng.randint(0, 0xFFFF)])
        return v if rng.random() < 0.5 else -v
    bits = rng.randint(1, 260)
    v = rng.getrandbits(bits)
    return v if rng.random() < 0.5 else -v


def random_tree(rng, depth):
    # A tree as (rpn tokens, value); comparisons only at the root, so no bool enters arithmetic.
    if depth == 0 or rng.random() < 0.3:
        v = random_int(rng)
        return [str(v)], v
    if rng.random() < 0.15:
        op = rng.choice(UNARY)
        toks, v = random_tree(rng, depth - 1)
        return toks + [op], apply(op, (v,))
    op = rng.choice(BINARY[:11])
    ltoks, lv = random_tree(rng, depth - 1)
    if op == "**":
        lv_small = rng.randint(-2**20, 2**20) if abs(lv) > 2**64 else lv
        ltoks = [str(lv_small)] if lv_small != lv else ltoks
        lv = lv_small
        b = rng.randint(0, 12)
        return ltoks + [str(b), op], lv ** b
    if op in ("<<", ">>"):
        b = rng.randint(-1, 150) if rng.random() < 0.95 else rng.randint(-5, -1)
        return ltoks + [str(b), op], apply(op, (lv, b))
    rtoks, rv = random_tree(rng, depth - 1)
    return ltoks + rtoks + [op], apply(op, (lv, rv))


def random_cases(out, rng, count):
    while len(out) < count:
        try:
            toks, _ = random_tree(rng, 4)
            expr = toks[:]
            if rng.random() < 0.2:
                rtoks, _ = random_tree(rng, 2)
                expr = toks + rtoks + [rng.choice(sorted(COMPARISONS) + ["divmod"])]
        except (ZeroDivisionError, ValueError):
            # A failing subexpression: keep it only as a one-operator case, so the failure is the result.
            a, b = random_int(rng), rng.choice([0, 0, -1])
            op = rng.choice(["//", "%", "divmod", "<<", ">>"])
            out.append("E %d %d %s = %s" % (a, b, op, result_text(lambda: apply(op, (a, b)))))
            continue
        if rng.random() < 0.05:
            m = random_int(rng)
            expr = toks + [str(rng.randint(0, 300)), str(m), "pow3"]
        out.append("E %s = %s" % (" ".join(expr), result_text(lambda: eval_rpn(expr))))


def eval_rpn(tokens):
    stack = []
    for t in tokens:
        if t in UNARY:
            stack.append(apply(t, (stack.pop(),)))
        elif t == "pow3":
            m, e, b = stack.pop(), stack.pop(), stack.pop()
            stack.append(pow(b, e, m))
        elif t in BINARY:
            b, a = stack.pop(), stack.pop()
            stack.append(apply(t, (a, b)))
        else:
            stack.append(int(t))
    return stack[0]


DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"


def in_base(v, base):
    if v == 0:
        return "0"
    sign, v = ("-", -v) if v < 0 else ("", v)
    s = ""
    while v:
        v, d = divmod(v, base)
        s = DIGITS[d] + s
    return sign + s


def conv_cases(out, rng, count):
    for i in range(count):
        v = random_int(rng)
        base = rng.randint(2, 36)
        text = in_base(v, base)
        if rng.random() < 0.3:
            text = text.upper()
        out.append("B %d %d %s" % (v, base, text))
        out.append("L %d %d" % (v, v.bit_length()))
        length = rng.randint(0, 40)
        order = rng.choice(["little", "big"])
        signed = rng.random() < 0.5
        try:
            t = v.to_bytes(length, order, signed=signed).hex() or "-"
        except OverflowError as e:
            t = "!" + type(e).__name__
        out.append("T %d %d %s %d %s" % (v, length, order, int(signed), t))
        data = bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 40)))
        if rng.random() < 0.3:
            data = b"\x00" * rng.randint(1, 5) + data
        out.append("F %s %s %d" % (data.hex(), order, int.from_bytes(data, order)))


def main():
    mode, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    out = []
    if mode == "edges":
        edges(out)
    elif mode == "random":
        random_cases(out, rng, count)
    else:
        conv_cases(out, rng, count)
    sys.stdout.write("\n".join(out) + "\n")


main()
