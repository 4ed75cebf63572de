# pos and endpos of a compiled pattern, split, and sub with templates, functions and counts.
import re

# pos and endpos: clamped to the subject; `^` holds only at the true start; str positions count
# characters.
p = re.compile("b+")
for args in [(0,), (2,), (4,), (10,), (-3,), (0, 3), (0, 2), (3, 100), (1, -1)]:
    m = p.search("abbcbb", *args)
    print(args, m and m.span(), p.match("abbcbb", *args) and p.match("abbcbb", *args).span())
print(re.compile("^a").search("aa", 1), re.compile("^a").match("aa", 1))
print(re.compile("a$").search("aab", 0, 2).span())
u = "\u00e9\u00e9ab\u00e9b"
print(re.compile("b").search(u, 3).span(), re.compile("b").search(u, 4).span(), re.compile("a").match(u, 2).span())
print(re.compile("b").search(u, 0, 3), re.compile("\u00e9").search(u, 1).span())

# split: pieces between matches, maxsplit, bytes.
for pattern, subject in [(",", "a,b,,c"), (",", ""), (",", ","), ("\\s+", "  one two\tthree "), ("x", "abc"),
                         ("ab", "abab"), ("[,;] *", "a, b;c ;d")]:
    print(repr(pattern), re.split(pattern, subject), re.compile(pattern).split(subject))
for n in [0, 1, 2, 5]:
    print(n, re.split(",", "a,b,c,d", n), re.compile(",").split("a,b,c,d", n))
print(re.split(b"-", b"x-y--z"))

# sub: string templates with group references and escapes.
for repl in ["<\\1>", "\\2\\1", "\\g<2>\\g<1>", "[\\g<0>]", "\\\\", "a\\\\1b", "x"]:
    print(repr(repl), re.sub("(a)(n)", repl, "banana"))
print(re.sub("(x)?a", "[\\1]", "aa"))  # a group that took no part inserts nothing
print(re.sub("a", "b", "xyz"), re.sub(b"(a)", b"<\\1>", b"banana"))
# count limits the replacements.
for count in [0, 1, 2, 10]:
    print(count, re.sub("a", "-", "banana", count), re.compile("a").sub("-", "banana", count))
# A function receives each match and returns the text.
print(re.sub("\\d+", lambda m: str(int(m.group(0)) * 2), "1 and 20 and 300"))
print(re.sub("(\\w)(\\w*)", lambda m: m.group(2) + m.group(1) + "ay", "pig latin rocks"))
print(re.compile("b+").sub(lambda m: "%d:%d" % m.span(), "abbcb"))
# Texts built by the function, longer than the subject, so the output grows while they are copied.
print(re.sub("(\\d)", lambda m: "<" + m.group(1) * 40 + ">", "a1b2c3"))
# Matches a function keeps stay valid after sub has returned.
kept = []
re.sub("(\\w)(\\d)", lambda m: kept.append(m) or "", "a1 b2 c3")
print([(m.group(0), m.group(1), m.span(), m.groups()) for m in kept])
# The text before, between and after the matches is kept, also around multi-byte characters.
print(re.sub("\u00e9", "e", "caf\u00e9 cr\u00e8me br\u00fbl\u00e9e"))
print(re.sub("\\s+", " ", "  lots   of\t\tspace  "))
