# Ints meet floats exactly: comparisons never go through a float conversion of the int (which may lie
# beyond float range or between two floats), and a conversion that cannot fit is an OverflowError.
# Values are chosen so that single- and double-precision floats give the same answers.
import math

big = 10 ** 400
cases = [
    ("10**400 == inf", lambda: big == math.inf),
    ("10**400 < inf", lambda: big < math.inf),
    ("-10**400 > -inf", lambda: -big > -math.inf),
    ("inf > 10**400", lambda: math.inf > big),
    ("10**400 == nan", lambda: big == math.nan),
    ("10**400 != nan", lambda: big != math.nan),
    ("3 < nan", lambda: 3 < math.nan),
    ("nan >= 3", lambda: math.nan >= 3),
    ("16777217 == 16777216.0", lambda: 16777217 == 16777216.0),
    ("16777217 > 16777216.0", lambda: 16777217 > 16777216.0),
    ("16777216.0 < 16777217", lambda: 16777216.0 < 16777217),
    ("2**100 == float(2**100)", lambda: 2 ** 100 == float(2 ** 100)),
    ("2**100 + 1 > float(2**100)", lambda: 2 ** 100 + 1 > float(2 ** 100)),
    ("2**100 + 1 != float(2**100)", lambda: 2 ** 100 + 1 != float(2 ** 100)),
    ("-(2**100) - 1 < -float(2**100)", lambda: -(2 ** 100) - 1 < -float(2 ** 100)),
    ("2**100 <= 2.0**100", lambda: 2 ** 100 <= 2.0 ** 100),
    ("5 < 5.5", lambda: 5 < 5.5),
    ("-5 > -5.5", lambda: -5 > -5.5),
    ("2**70 < 2.0**70 + 2.0**50", lambda: 2 ** 70 < 2.0 ** 70 + 2.0 ** 50),
    ("True == 1.0", lambda: True == 1.0),
    ("{inf: 1}.get(10**400)", lambda: {math.inf: 1}.get(big)),
    ("{2.0**100: 1}.get(2**100)", lambda: {2.0 ** 100: 1}.get(2 ** 100)),
    ("10**400 in [inf]", lambda: big in [math.inf]),
    ("float(10**400)", lambda: float(big)),
    ("float(-10**400)", lambda: float(-big)),
    ("10**400 / 7", lambda: big / 7),
    ("-10**400 / 3", lambda: -big / 3),
    ("10**400 / 10**399", lambda: big / 10 ** 399),
    ("7 / 10**400", lambda: 7 / big),
    ("10**400 + 0.5", lambda: big + 0.5),
    ("0.5 * 10**400", lambda: 0.5 * big),
    ("max(10**400, inf)", lambda: max(big, math.inf)),
    ("sorted([inf, 10**400, 1.5, -10**400])", lambda: sorted([math.inf, big, 1.5, -big]) == [-big, 1.5, big, math.inf]),
]
for text, f in cases:
    try:
        print(text, "->", f())
    except Exception as e:
        print(text, "->", type(e).__name__, e)
