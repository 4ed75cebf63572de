# Formatting as programs use it: f-strings (compiled into str.format), str.format fields and specs,
# printf-style % on str and bytes, and the errors of malformed formats (shown by exception type).
x, name, items = 42, "abc", [7, 8]
print(f"{x:>6}|{name!r}|{x:#x}|{x=}|{name:*^9}|{items[1]}|{x:+08,d}|{-x:_b}")
print(f"{x:{name[0]}>{x // 7}}|{{literal}}|{x!s:<4}|{0.5:.1%}|{2.5:08.3f}|{1234.5:,.1f}")
print("{0}{1}{0}".format("a", "b"), "{:,}".format(1234567), "{:_x}".format(0xabcdef), "{k}={v}".format(k="a", v=1))
print("{0[1]}".format(items), "{:^10.3}".format("abcdef"), "{:05}".format(-3), "{:e}".format(1.5), "{:g}".format(1e-05))
print("{:c}".format(65), "{:o}".format(8), "{:#b}".format(5), "{!r:>6}".format("a"), "{:.0f}".format(2.5))
print("%5d|%-5s|%x|%.2f|%05.1f|%+d|%c|%%|%r" % (x, name, 255, 2.5, -1.5, 7, 65, "q"))
print("%(a)s-%(b)03d" % {"a": "z", "b": 4}, "%s" % (1,), "%s" % [1, 2], "%*d|%-*d|" % (4, 1, 3, 2))
print(b"%s:%d:%x" % (b"ab", 5, 255), "%.3s" % "abcdef", "%o" % -8, "%#X" % 255, "%i" % -3)
print(2 ** 100, "{:,}".format(2 ** 70), "%x" % 2 ** 64, "{:>30}".format(-2 ** 80))

for f in (lambda: "{} {0}".format(1, 2), lambda: "{".format(), lambda: "{:d}".format("a"), lambda: "{2}".format(1),
          lambda: "%d" % "a", lambda: "%s %s" % (1,), lambda: "%s" % (1, 2), lambda: "{:,x}".format(1),
          lambda: "{:=5}".format("a"), lambda: "{:{:{}}}".format(1, 2, 3), lambda: "%y" % 1, lambda: "{x}".format()):
    try:
        f()
        print("no error")
    except (TypeError, ValueError, IndexError, KeyError) as e:
        print(type(e).__name__)
