# match and search over str and bytes: literals, escapes, classes, anchors, groups, alternation and the
# greedy and lazy quantifiers, with the spans and groups they report.
import re


def show(m):
    if m is None:
        return "None"
    spans = [m.span(i) for i in range(len(m.groups()) + 1)]
    return "%r %r %r" % (m.group(0), m.groups(), spans)


cases = [
    # literals, '.', escapes
    ("abc", "xabcx"),
    ("a.c", "xa-c"),
    ("a\\.c", "abc a.c"),
    ("\\t\\n", "x\t\ny"),
    ("\\(x\\)", "f(x)"),
    # named classes and their complements
    ("\\d+", "ab 1234 cd"),
    ("\\D+", "12ab34"),
    ("\\s+", "ab \t\r\n\x0b\x0ccd"),
    ("\\S+", "  xy  "),
    ("\\w+", "-- a_Z9 --"),
    ("\\W+", "ab-+ cd"),
    # classes, ranges, negation, escapes inside
    ("[abc]+", "xxcabz"),
    ("[a-cx-z]+", "mmbxacz!"),
    ("[^a-c]+", "abcdefabc"),
    ("[\\d_]+", "ab1_2c"),
    ("[\\s,]+", "a , \tb"),
    ("[a-]+", "x-a-b"),
    ("[\\]]", "a]b"),
    ("[\\n]", "a\nb"),
    # anchors
    ("^ab", "abab"),
    ("^b", "abab"),
    ("ab$", "abab"),
    ("^$", ""),
    ("^a|b$", "xab"),
    # groups, non-capturing groups, alternation left to right
    ("(a)(b)(c)", "abc"),
    ("(a(b)c)d", "zabcd"),
    ("(?:ab)+", "ababab"),
    ("(?:a|b)(c)", "bc"),
    ("cat|category", "category"),
    ("x(a|ab)(c|bcd)", "xabcd"),
    ("(a)|(b)", "b"),
    ("(a)?b", "b"),
    ("(a*)b", "b"),
    # greedy and lazy quantifiers
    ("a*", "aaab"),
    ("a*?", "aaab"),
    ("a+", "baaab"),
    ("a+?", "baaab"),
    ("ba?", "baa"),
    ("ba??", "baa"),
    ("<.*>", "<a><b>"),
    ("<.*?>", "<a><b>"),
    ("(a|b)*c", "ababc"),
    ("(a+)(a+)", "aaaa"),
    ("(a+?)(a+)", "aaaa"),
    ("(\\w+)@(\\w+)\\.com", "mail bob@example.com now"),
    # backtracking across alternatives and loops
    ("(a|aa)+$", "aaaaa"),
    ("(ab|a)(bc|c)", "abc"),
    ("a.*b", "axxbyyb"),
]

for pattern, subject in cases:
    print(pattern, "search", show(re.search(pattern, subject)), "match", show(re.match(pattern, subject)))
    # The same pattern over bytes gives the same matches as bytes.
    m = re.search(pattern.encode(), subject.encode())
    print("  bytes", show(m))

# A compiled pattern may be used again, and in place of a pattern string.
p = re.compile("(\\d+)-(\\d+)")
print(re.compile(p) is p)
for s in ["10-20", "x1-2y", "12-", ""]:
    print(repr(s), show(p.search(s)), show(p.match(s)), show(re.search(p, s)))

# Groups that take no part: None, span (-1, -1).
m = re.match("(a)|(b)", "b")
print(m.group(1), m.group(2), m.span(1), m.start(1), m.end(1), m.start(2), m.end(2), m.start(), m.end())

# Positions are character indices in a str and byte offsets in bytes.
s = "h\u00e9llo w\u00f6rld \u20ac5"
for pattern in ["l+", "w", "\\d", "o", "\\s"]:
    print(pattern, re.search(pattern, s).span(), re.search(pattern.encode(), s.encode()).span())
m = re.search("(\u00e9)(l+)", s)
print(m.group(1), m.groups(), m.span(2), m.start(1))

# A NUL byte in a class is a byte like any other; a range from it is a range, not \d.
for subject in ["\x00", "\x05", "5", "d", "e", "z"]:
    print(repr(subject), re.match("[\x00-d]", subject) is not None, re.match("[\x00]", subject) is not None,
          re.match("[^\x00-d]", subject) is not None)
