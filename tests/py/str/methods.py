# str and bytes methods as programs use them: UTF-8 text counted by characters, searching, splitting,
# joining, stripping, padding and the errors of wrong arguments (shown by exception type).
s = "héllo wörld"
print(len(s), s[1], s[-1], s[::-1], s[2:5], s[::3])
print(s.find("w"), s.rfind("l"), s.count("l"), s.index("ö"), "wörld" in s, s.startswith("hé"))
print(s.split(), "a,b,,c".split(","), "a,b,,c".split(",", 1), "a,b,,c".rsplit(",", 1))
print("  a  b c  ".split(None, 1), "x--y--".split("--"), "l1\nl2\r\nl3".splitlines())
print("-".join(["a", "b", "c"]), "".join(ch for ch in "abc"), ", ".join(str(i) for i in range(4)))
print(repr("  xx \n".strip()), "xxhixx".strip("x"), "ééaé".strip("é"), "abc".lstrip("ab"))
print("aaa".replace("a", "b", 2), "abc".replace("", "-"), "a=b=c".partition("="), "a=b=c".rpartition("="))
print("abc".center(9, "*"), "ab".ljust(4, ".") + "|", "né".rjust(4) + "|", "-42".zfill(6))
print("a\tbc\td".expandtabs(4), "Hello World".swapcase(), "they're bill's".title(), "hELLO".capitalize())
print("abc".isalpha(), "123".isdigit(), " \t".isspace(), "ABC".isupper(), "a1".isalnum(), "".isalpha())
for ch in "aé日":
    print(ch, end="|")
print()

b = b"a,b,c"
print(b.split(b","), b.upper(), b.find(b"c"), b[1], b[1:3], b"x" * 3, b + b"!", b"\xc3\xa9".decode())
print(b.hex(), bytes(3), bytes([104, 105]), list(b"hi"), b"ab" < b"b", 98 in b"abc")
print("é".encode(), str(b"\xc3\xa9", "utf-8"), repr(b"it's"), repr("it's"), repr('say "x"'))

for f in (lambda: "abc".find(1), lambda: "a".split(""), lambda: "abc".index("z"), lambda: "x" + 1,
          lambda: b"\xff".decode(), lambda: "abc"[3], lambda: ",".join(["a", 1]), lambda: "a".center(3, "ab"),
          lambda: bytes([256]), lambda: "abc".split(maxsplit="x")):
    try:
        f()
        print("no error")
    except Exception as e:
        # Decode errors are a kind of ValueError everywhere; the finer class differs between implementations.
        print([k.__name__ for k in (TypeError, ValueError, IndexError) if isinstance(e, k)])
