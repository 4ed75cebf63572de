# Where this dialect deliberately differs from CPython's re: errors and their messages, the empty-match
# rules of split and sub, replacement escapes, limits of the byte program, printing. Compared with dialect.exp.
import re


def attempt(f, *args):
    try:
        r = f(*args)
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)
    if r is None or isinstance(r, (str, bytes, list, tuple, int)):
        return repr(r)
    if hasattr(r, "span"):
        return "span %r" % (r.span(),)
    return "compiled"


# Syntax errors are found while measuring; a `)` that ends the pattern early, and values that do not fit
# their byte (offsets, group slots, class counts) while emitting.
for pattern in ["*", "a**", "a+*", "|*", "(*)", "(a", "(?:a", "[a", "[^", "a\\", "[\\", "a)", "a)b(",
                "(?:" + "a" * 70 + ")*", "(?:" + "a" * 60 + ")*", "(?:" + "a" * 130 + ")+",
                "a" * 70 + "|" + "b" * 70, "(" + "a|" * 30 + "b)"]:
    print(repr(pattern[:12]), len(pattern), attempt(re.compile, pattern))
print("63 groups", attempt(re.match, "(a)" * 63, "a" * 63))
print("64 groups", attempt(re.compile, "(a)" * 64))
# A class holds at most 255 pairs; more is refused instead of wrapping the count byte.
print("255 elements", attempt(re.match, "[" + "a" * 254 + "b]", "b"))
print("256 elements", attempt(re.compile, "[" + "a" * 255 + "b]"))
print("256 elements", attempt(re.compile, "[" + "\\d" * 256 + "]"))
# Groups nested deeper than the machine stack allows end in the recursion error, not a crash.
print("deep", attempt(re.compile, "(?:" * 3000 + "a" + ")" * 3000))
print("nested", attempt(re.match, "(?:" * 20 + "a" + ")" * 20, "a"))

# The dialect: `.` takes any byte, `[]` is empty and `[^]` takes anything, `$` only at the very end,
# braces are plain bytes, unknown escapes stand for themselves, \b is a backspace.
print(attempt(re.match, ".", "\n"), attempt(re.match, "[]", "a"), attempt(re.match, "[^]", "\n"),
      attempt(re.match, "a[]", "a"))
print(attempt(re.search, "a$", "a\n"), attempt(re.match, "a{2}", "a{2}"), attempt(re.match, "\\x41", "x41"),
      attempt(re.search, "\\b", "a\x08"))

# Flags are accepted and ignored; with a pattern string the extra arguments of match/search are flags.
print(attempt(re.compile("a").match, "A"), attempt(re.match, "a", "A", 2), attempt(re.search, "b", "abc", 2, 3))
print(attempt(re.compile, "a", 99), attempt(re.sub, "a", "b", "aa", 0, 99), attempt(re.split, ",", "a,b", 0, 2))

# split and sub stop at the first empty match.
print(attempt(re.sub, "a*", "-", "baaac"), attempt(re.sub, "x*", "-", "abc"), attempt(re.sub, "a*", "-", "aab"))
print(attempt(re.split, "x*", "axb"), attempt(re.split, ",|", "a,b"))
# A negative maxsplit or count means no limit.
print(attempt(re.split, ",", "a,b,c", -1), attempt(re.sub, "a", "-", "banana", -1))
# split refuses patterns with groups once it has something to split.
print(attempt(re.split, "(,)", "a,b"), attempt(re.split, "(,)", "ab"), attempt(re.compile("(?:,)").split, "a,b"))

# Replacement escapes: \N and \g<N> insert a group, \\ a backslash; a backslash before anything else is
# dropped, `\g<` without digits vanishes, and so does a backslash at the end.
for repl in ["\\n", "\\t!", "\\0", "\\g<0>x", "x\\g<y", "\\g<1", "\\g<1>>", "\\g1", "\\12", "x\\", "\\\\n"]:
    print(repr(repl), attempt(re.sub, "(a)", repl, "bab"))
# Group numbers beyond the match raise IndexError with the number, which saturates instead of overflowing.
m = re.match("(a)(b)?", "ac")
for n in [2, 3, -1]:
    print(n, attempt(m.group, n), attempt(m.span, n), attempt(m.start, n), attempt(m.end, n))
print(attempt(re.sub, "(a)", "\\2", "a"), attempt(re.sub, "(a)", "\\g<7>", "a"))
print(attempt(re.sub, "a", "\\99999999999999999999", "a"), attempt(re.sub, "a", "\\g<4294967297>", "a"))

# Subjects, patterns and replacements must be str or bytes.
print(attempt(re.match, "a", 5), attempt(re.compile, None), attempt(re.sub, "a", 5, "a"))
print(attempt(re.sub, "a", lambda m: None, "a"), attempt(re.search, "a", bytearray(b"a")))
print(attempt(re.compile("a").search, "a", "x"), attempt(m.group, "1"))

# A loop whose body matched nothing is not run again; backtracking deeper than the machine stack allows
# raises the recursion error, and the run goes on.
print(attempt(re.match, "(a*)*b", "aaa"), attempt(re.match, "a", "a"))
print(attempt(re.match, "(?:ab)*c", "ab" * 5000 + "c"))

# Printing.
m = re.match("(a)(b)", "ab")
print(str(m), repr(re.match("", "")), repr(re.compile("a"))[:6], str(re.compile(""))[-1])
