// The builtins module's functions, called from Python: tables of arguments with their results, and
// the errors and messages of bad arguments.
#include "tests/unit/modules/modules_fixture.h"

// value_of gives the repr of a Python expression's result, or "Type: message" if it raises, so a
// row can expect either. Several calls joined by commas form a tuple, which is why those results
// stand in parentheses.
class BuiltinsTest : public ModulesTest, public ::testing::WithParamInterface<EvalCase> {};

TEST_P(BuiltinsTest, Evaluates) {
    EXPECT_EQ(value_of(GetParam().src), GetParam().expected);
}

// Division rounds down, so the remainder takes the divisor's sign: 7 by -2 gives -4, as -4 * -2 is
// 8, and -1 is left. The hashes of '' and None are compared with themselves and not with a number,
// so the row doesn't depend on the hash function. A list as the start value makes sum concatenate.
INSTANTIATE_TEST_SUITE_P(Numbers, BuiltinsTest, ::testing::ValuesIn(std::vector<EvalCase>{
    {"abs(-5), abs(7), abs(-2.5)", "(5, 7, 2.5)"},
    {"divmod(7, -2), divmod(-7, 2)", "((-4, -1), (-4, 1))"},
    {"divmod(7, 0)", "ZeroDivisionError: division by zero"},
    {"pow(2, 10), pow(2, -1)", "(1024, 0.5)"},
    {"pow(2, 3, 5)", "NotImplementedError: 3-arg pow() not supported"},
    {"sum([1, 2, 3]), sum([], 10), sum(range(5), 100)", "(6, 10, 110)"},
    {"sum([[1], [2]], [])", "[1, 2]"},
    {"bin(5), bin(0), bin(-5)", "('0b101', '0b0', '-0b101')"},
    {"hex(255), hex(-1), oct(8), oct(0)", "('0xff', '-0x1', '0o10', '0o0')"},
    {"hex(True), bin(-1073741824)", "('0x1', '-0b1000000000000000000000000000000')"},
    {"hex(2**40), bin(-2**31), oct(8**12)", "('0x10000000000', '-0b10000000000000000000000000000000', '0o1000000000000')"},
    {"hex(1.5)", "TypeError: can't convert float to int"},
    {"hash(7), hash('') == hash(''), hash(None) == hash(None)", "(7, True, True)"},
    {"hash([])", "TypeError: unsupported type for __hash__: 'list'"},
}));

// Integers round to multiples of 10**-n with ties to the even quotient; floats to even without n.
INSTANTIATE_TEST_SUITE_P(Round, BuiltinsTest, ::testing::ValuesIn(std::vector<EvalCase>{
    {"round(25, -1), round(35, -1), round(-25, -1), round(26, -1)", "(20, 40, -20, 30)"},
    {"round(7), round(7, 2), round(1234, -2), round(1250, -2), round(1251, -2)", "(7, 7, 1200, 1200, 1300)"},
    {"round(5, -1), round(15, -1), round(123, -20)", "(0, 20, 0)"},
    {"round(2.5), round(3.5), round(-2.5), round(0.4)", "(2, 4, -2, 0)"},
    {"round(2.5, 0), round(0.25, 1) == 0.2, round(1234.5, -2)", "(2.0, True, 1200.0)"},
    {"round(float('nan'), 2), round(float('inf'), 2), round(1.5, 400), round(123.0, -400)",
     "(nan, inf, 1.5, 0.0)"},
    {"round(float('nan'))", "ValueError: can't convert NaN to int"},
    {"round(float('inf'))", "OverflowError: can't convert inf to int"},
    {"round('x')", "TypeError: can't convert str to float"},
}));

// Among equal keys max and min both keep the first item, so both return (1, 'a'). The key decides
// the comparison but the item itself is returned, hence -3 for max(-3, 2, key=abs). The default
// stands in for an empty iterable and is refused with several positional arguments. An exception
// without a message leaves a blank after the colon, as in "StopIteration: ".
INSTANTIATE_TEST_SUITE_P(Sequences, BuiltinsTest, ::testing::ValuesIn(std::vector<EvalCase>{
    {"all([]), all([1, 0]), all((1, 2)), any([]), any([0, 0, 3]), any(x > 1 for x in [1])",
     "(True, False, True, False, True, False)"},
    {"max(3, 1, 2), min(3, 1, 2), max([1, 5, 2]), min('bca')", "(3, 1, 5, 'a')"},
    {"max([], default=7), min([], default=None)", "(7, None)"},
    {"max([(1, 'a'), (1, 'b')], key=lambda t: t[0])", "(1, 'a')"},
    {"min([(1, 'a'), (1, 'b')], key=lambda t: t[0]), max(-3, 2, key=abs)", "((1, 'a'), -3)"},
    {"max([])", "ValueError: arg is an empty sequence"},
    {"max(1, 2, default=0)", "TypeError: default can only be given with a single iterable"},
    {"max([1], bad=2)", "TypeError: unexpected keyword argument 'bad'"},
    {"max()", "TypeError: function missing 1 required positional arguments"},
    {"sorted([3, 1, 2]), sorted('cab', reverse=True), sorted([-3, 2], key=abs)", "([1, 2, 3], ['c', 'b', 'a'], [2, -3])"},
    {"sorted([3, 1], abs)", "TypeError: must use keyword argument for key function"},
    {"len([1, 2]), len('abc'), len({})", "(2, 3, 0)"},
    {"len(5)", "TypeError: object of type 'int' has no len()"},
    {"next(iter([4, 5])), list(iter((1, 2)))", "(4, [1, 2])"},
    {"next(iter([]))", "StopIteration: "},
    {"next(iter([]), 'end'), next(iter([1]), 'end')", "('end', 1)"},
    {"next([1])", "TypeError: 'list' object isn't an iterator"},
    {"iter(5)", "TypeError: 'int' object isn't iterable"},
}));

// The doubled backslashes leave the escape for Python to decode. 0x800 is the first code point of
// three UTF-8 bytes, 0xffff the last, and 0x10000 the first of four, so the round trips cover the
// edges of the encoding lengths. 0x10ffff is the highest value chr takes.
INSTANTIATE_TEST_SUITE_P(Characters, BuiltinsTest, ::testing::ValuesIn(std::vector<EvalCase>{
    {"chr(65), chr(0x3b1) == '\\u03b1', chr(0x10ffff) == '\\U0010ffff'", "('A', True, True)"},
    {"ord('A'), ord('\\u03b1'), ord('\\U0001f600'), ord(b'\\xff')", "(65, 945, 128512, 255)"},
    {"ord(chr(0x800)), ord(chr(0xffff)), ord(chr(0x10000))", "(2048, 65535, 65536)"},
    {"chr(0x110000)", "ValueError: char not in range(0x110000)"},
    {"chr(-1)", "ValueError: char not in range(0x110000)"},
    {"ord('ab')", "TypeError: ord() expected a character, but string of length 2 found"},
    {"ord('')", "TypeError: ord() expected a character, but string of length 0 found"},
    {"ord(b'ab')", "TypeError: ord() expected a character, but string of length 2 found"},
    {"ord(1)", "TypeError: ord() expected a character, but int found"},
    {"repr('a'), repr([1, 'b']), repr(None)", "(\"'a'\", \"[1, 'b']\", 'None')"},
}));

// An id may differ from run to run, so the row checks its type and that the same object gives the
// same id twice.
INSTANTIATE_TEST_SUITE_P(Attributes, BuiltinsTest, ::testing::ValuesIn(std::vector<EvalCase>{
    {"getattr([], 'append') is not None, getattr(1, 'nosuch', 'dflt')", "(True, 'dflt')"},
    {"getattr(1, 'nosuch')", "AttributeError: 'int' object has no attribute 'nosuch'"},
    {"getattr(1, 5)", "TypeError: attribute name must be a string"},
    {"hasattr([], 'append'), hasattr([], 'nosuch'), hasattr(int, 'from_bytes')", "(True, False, True)"},
    {"callable(len), callable(1), callable(int), callable(lambda: 0)", "(True, False, True, True)"},
    {"type(id(None)) is int, id(len) == id(len)", "(True, True)"},
    {"'append' in dir([]), 'nosuch' in dir([]), 'sort' in dir(list)", "(True, False, True)"},
}));

TEST_F(ModulesTest, AttributeStoreAndDeleteThroughTheBuiltins) {
    // Names bound by exec stay visible to later calls in the same test, so c must exist before the
    // checks that use it.
    exec("class C:\n    pass\nc = C()\nsetattr(c, 'x', 5)");
    EXPECT_EQ(value_of("c.x, hasattr(c, 'x')"), "(5, True)");
    exec("delattr(c, 'x')");
    EXPECT_EQ(value_of("hasattr(c, 'x')"), "False");
    EXPECT_EQ(raised_by("setattr(1, 'x', 2)"), "AttributeError: can't set attribute 'x'");
    // hasattr lets only AttributeError mean "absent".
    exec("class D:\n    @property\n    def boom(self):\n        raise ValueError('inside')");
    // The property is found and its getter raises ValueError, so hasattr passes the error on
    // instead of answering False.
    EXPECT_EQ(value_of("hasattr(D(), 'boom')"), "ValueError: inside");
}

TEST_F(ModulesTest, NamespacesAndDir) {
    exec("a = 1\nb = 2");
    // At module level the two are one dictionary, which is why names set by exec show up in it.
    EXPECT_EQ(value_of("globals() is locals(), globals()['a']"), "(True, 1)");
    EXPECT_EQ(value_of("sorted(dir())"), "['__name__', 'a', 'b']");
    // Every interned name the object answers to, in interning order.
    exec("import quenlo");
    EXPECT_EQ(value_of("dir(quenlo)"), "['__class__', '__name__', 'const', '__dict__']");
    exec("class E:\n    def __dir__(self):\n        return ['own']");
    EXPECT_EQ(value_of("dir(E())"), "['own']");
}

TEST_F(ModulesTest, PrintWritesSepEndAndToAFile) {
    exec("print(1, 'a', [2])\nprint()\nprint(1, 2, sep='-', end='!')\nprint('x', sep=None, end=None)");
    // The bare print() adds the empty line. None for sep and end means the defaults again, so x
    // ends with a newline.
    EXPECT_EQ(take_output(), "1 a [2]\n\n1-2!x\n");
    exec("class F:\n    def __init__(self):\n        self.parts = []\n        self.flushed = False\n"
         "    def write(self, s):\n        self.parts.append(s)\n    def flush(self):\n        self.flushed = True\n"
         "f = F()\nprint('a', 'b', file=f, flush=True)");
    // Output sent to file= must leave the console empty; the earlier text is already gone because
    // take_output hands it over and clears it.
    EXPECT_EQ(take_output(), "");
    // Arguments, separators and the end arrive as separate write calls, and flush=True adds a call
    // of the object's flush.
    EXPECT_EQ(value_of("f.parts, f.flushed"), "(['a', ' ', 'b', '\\n'], True)");
    // The file is closed before the read, so that the text has reached it.
    exec("f = open('/printed.txt', 'w')\nprint('to', 'disk', sep='_', file=f)\nf.close()");
    EXPECT_EQ(value_of("open('/printed.txt').read()"), "'to_disk\\n'");
    EXPECT_EQ(raised_by("print(1, sep=5)"), "TypeError: sep and end must be None or a string");
    EXPECT_EQ(raised_by("print(1, fil=5)"), "TypeError: unexpected keyword argument 'fil'");
    // The integer is refused for its missing write method, not by a check of its type.
    EXPECT_EQ(raised_by("print(1, file=5)"), "AttributeError: 'int' object has no attribute 'write'");
}

TEST_F(ModulesTest, ReplPrintShowsReprAndKeepsUnderscore) {
    exec("__repl_print__(None)");
    EXPECT_EQ(take_output(), "");
    // None prints nothing and leaves _ unset; this has to be checked before the next call binds
    // it.
    EXPECT_EQ(value_of("_"), "NameError: name '_' isn't defined");
    exec("__repl_print__('s')");
    EXPECT_EQ(take_output(), "'s'\n");
    EXPECT_EQ(value_of("_"), "'s'");
}

TEST_F(ModulesTest, TypeNamesConstantsAndExceptionsAreBuiltins) {
    EXPECT_EQ(value_of("int, list, range, zip, super, Ellipsis, NotImplemented"),
              "(<class 'int'>, <class 'list'>, <class 'range'>, <class 'zip'>, <class 'super'>, Ellipsis, NotImplemented)");
    EXPECT_EQ(value_of("issubclass(ReloadException, BaseException), issubclass(TimeoutError, OSError)"),
              "(True, True)");
    // eval of a string compiles and runs it, while compile stops at the code object.
    EXPECT_EQ(value_of("isinstance(FutureWarning(), Warning), eval('1 + 2'), type(compile('1', 'f', 'eval'))"),
              "(True, 3, <class 'code'>)");
}
