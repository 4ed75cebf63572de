// str and bytes methods on tables checked against the host's Python: ranges, maxsplit, keywords, UTF-8,
// wrong kinds, malformed UTF-8. Case and class tests keep to ASCII, as the board does.
#include "strtypes_fixture.h"

namespace {
// One row of a table: three fragments of Python source. They are joined into one expression for
// the host's Python and read separately by literal_reader for the interpreter under test, so each
// must keep to what both accept: the reader knows only a few escapes and at most 16 items in a
// tuple or list.
struct method_case {
    const char *self;  // Python literal
    const char *method;
    const char *args;  // Python argument list of literals
};

// Runs the whole table through one python3 process, then replays each row on the interpreter and
// compares text. Both sides give the repr of the result or "!" and the exception's type name, so a
// row that raises matches on the type alone; the message is not compared.
void check_against_python(const std::vector<method_case> &cases) {
    std::vector<std::string> exprs;
    for (const method_case &c : cases) {
        // A row such as 'hello', find and "'l', 3" becomes ('hello').find('l', 3). The expressions
        // travel one per line, so a newline inside a literal must stay escaped (\\n in the C++
        // source); a raw one would split the row in two and shift the answers after it.
        exprs.push_back(std::string("(") + c.self + ")." + c.method + "(" + c.args + ")");
    }
    std::vector<std::string> expected = python_results(exprs);
    // Answers are matched to rows by position, so a missing one must stop the test here:
    // python_results returns an empty vector when Python cannot be started, and expected[i] would
    // then read past the end.
    ASSERT_EQ(expected.size(), cases.size()) << "python3 did not answer every case";
    for (size_t i = 0; i < cases.size(); i++) {
        const method_case &c = cases[i];
        // The receiver is built inside the lambda too, so a raise while reading it also ends up as
        // "!" and a type name. The row's fields are plain C strings, so a raise has no std::string
        // temporary to skip over here.
        std::string got = outcome([&] { return call_method_text(literal(c.self), c.method, c.args); });
        EXPECT_EQ(got, expected[i]) << exprs[i];
    }
}
}  // namespace

// Results are character indexes: 'w' in 'héllo wörld' is at 6 although é puts it at byte 7. An
// empty needle is found up to and including the end, so find('', 5) on 'hello' is 5, while
// find('', 6) and the crossed range 2, 1 give -1.
TEST_F(StrTypesTest, SearchingMethods) {
    // Matches counted do not overlap ('aaaa' holds 'aa' twice), and an empty needle counts the
    // gaps: 4 in 'abc', 2 in the range 1 to -1. A tuple given to startswith is tried in order, so
    // ('a', 1) raises TypeError only once 'a' has failed to match.
    check_against_python({
        {"'hello'", "find", "'l'"},          {"'hello'", "find", "'l', 3"},      {"'hello'", "find", "'l', -2"},
        {"'hello'", "find", "'lo', 1, 4"},   {"'hello'", "find", "'', 5"},        {"'hello'", "find", "'', 6"},
        {"'hello'", "find", "'', 2, 1"},     {"'hello'", "find", "'z'"},          {"'hello'", "rfind", "'l'"},
        {"'hello'", "rfind", "'l', 0, 3"},   {"'hello'", "rfind", "''"},          {"'hello'", "index", "'z'"},
        {"'hello'", "rindex", "'h', 1"},     {"'hello'", "find", "None, None"},   {"'hello'", "find", "1"},
        {"''", "find", "''"},                {"'aaaa'", "count", "'aa'"},         {"'abc'", "count", "''"},
        {"'abc'", "count", "'', 1, -1"},     {"'abc'", "count", "'a', 5"},        {"'héllo wörld'", "find", "'w'"},
        {"'héllo wörld'", "rfind", "'ö'"},   {"'héllo wörld'", "find", "'l', 3"}, {"'héllo wörld'", "count", "'l', -3"},
        {"'日本語日本'", "rindex", "'日本'"}, {"'hello'", "startswith", "'he'"},  {"'hello'", "startswith", "('x', 'el'), 1"},
        {"'hello'", "startswith", "'', 6"},  {"'hello'", "startswith", "'', 5"},  {"'hello'", "endswith", "'ll', 0, -1"},
        {"'hello'", "endswith", "3"},        {"'héllo'", "startswith", "'é', 1"}, {"'hello'", "startswith", "('a', 1)"},
    });
}

// With a limit the side matters: 'a,b,,c' split once gives 'a' and 'b,,c', rsplit once gives
// 'a,b,' and 'c'. Whitespace splitting drops empty pieces, so '' gives [] without a separator but
// [''] with ','. With a limit of 1 on '  a  b c  ', split keeps the trailing spaces in its rest
// and rsplit the leading ones.
TEST_F(StrTypesTest, SplittingAndJoining) {
    check_against_python({
        {"'a,b,,c'", "split", "','"},           {"'a,b,,c'", "split", "',', 1"},         {"'a,b,,c'", "split", "maxsplit=2, sep=','"},
        {"'a,b,,c'", "rsplit", "',', 1"},       {"'a,b,,c'", "split", "',', 0"},          {"'  a  b c  '", "split", ""},
        {"'  a  b c  '", "split", "None, 1"},   {"'  a  b c  '", "rsplit", "None, 1"},    {"'  a  b c  '", "rsplit", "maxsplit=0"},
        {"''", "split", ""},                    {"''", "split", "','"},                   {"'abc'", "split", "''"},
        {"'a\\tb\\nc'", "split", ""},           {"'x--y--'", "split", "'--'"},            {"'x--y--'", "rsplit", "'--', 1"},
        {"'é,ü,ß'", "split", "','"},            {"'abc'", "split", "1"},                  {"'abc'", "split", "sepp=','"},
        {"'a\\nb\\r\\nc\\rd\\n'", "splitlines", ""}, {"'a\\nb\\r\\nc\\rd\\n'", "splitlines", "True"},
        {"'a\\n\\nb'", "splitlines", "keepends=True"}, {"''", "splitlines", ""},
        {"','", "join", "['a', 'b', 'c']"},     {"','", "join", "[]"},                    {"','", "join", "('é',)"},
        {"','", "join", "['a', 1]"},            {"', '", "join", "'abc'"},                {"','", "join", "[b'a']"},
        {"'a=b=c'", "partition", "'='"},        {"'a=b=c'", "rpartition", "'='"},         {"'abc'", "partition", "'x'"},
        {"'abc'", "rpartition", "'x'"},         {"'abc'", "partition", "''"},             {"'añb'", "partition", "'ñ'"},
    });
}

// Stripping must compare whole characters: é and è share their first UTF-8 byte, so stripping 'è'
// from 'éaè' byte by byte would damage the é. An odd padding is not always split the same way:
// 'abc' centred in 8 gets 2 spaces on the left and 3 on the right, 'ab' in 5 gets 2 and 1.
TEST_F(StrTypesTest, StrippingReplacingPaddingAndCase) {
    // Replacing '' inserts before each character and at the end, '-a-b-c-' for 'abc', and a limit
    // of 2 stops at '-a-bc'. For expandtabs the column counts characters and restarts after a
    // newline, so 'é\\tx' at 4 gets three spaces and the tab in 'ab\\n\\tc' at 3 fills a whole
    // stop.
    check_against_python({
        {"'  xx \\n'", "strip", ""},          {"'xxhixx'", "strip", "'x'"},        {"'xyhiyx'", "lstrip", "'xy'"},
        {"'xyhiyx'", "rstrip", "'xy'"},       {"'hi'", "strip", "''"},             {"'   '", "strip", ""},
        {"'ééaé'", "strip", "'é'"},           {"'éaè'", "strip", "'è'"},           {"'abc'", "strip", "None"},
        {"'aaa'", "replace", "'a', 'b'"},     {"'aaa'", "replace", "'a', 'b', 2"}, {"'aaa'", "replace", "'aa', 'x'"},
        {"'abc'", "replace", "'', '-'"},      {"'abc'", "replace", "'', '-', 2"},  {"''", "replace", "'', 'x'"},
        {"'日本'", "replace", "'', '|'"},     {"'abc'", "replace", "'x', 'y', 0"}, {"'abc'", "replace", "'b', ''"},
        {"'abc'", "center", "8"},             {"'abc'", "center", "8, '*'"},       {"'ab'", "center", "5"},
        {"'ab'", "center", "6, 'é'"},         {"'abc'", "center", "2"},            {"'abc'", "ljust", "5, '.'"},
        {"'né'", "rjust", "4"},               {"'abc'", "rjust", "-1"},            {"'abc'", "center", "5, 'ab'"},
        {"'-42'", "zfill", "6"},              {"'+7'", "zfill", "4"},              {"''", "zfill", "3"},
        {"'abc'", "zfill", "2"},              {"'a\\tbc\\td'", "expandtabs", ""},  {"'a\\tbc\\td'", "expandtabs", "4"},
        {"'ab\\n\\tc'", "expandtabs", "3"},   {"'\\t'", "expandtabs", "0"},        {"'é\\tx'", "expandtabs", "4"},
        {"'abcab'", "removeprefix", "'ab'"},  {"'abcab'", "removesuffix", "'ab'"}, {"'ab'", "removeprefix", "''"},
        {"'ab'", "removesuffix", "'abc'"},    {"b'abc'", "removeprefix", "b'a'"},  {"'é!'", "removesuffix", "'!'"},
        {"'hello World 2x'", "upper", ""},    {"'hello World 2x'", "lower", ""},  {"'hello World 2x'", "swapcase", ""},
        {"'hELLO wORLD'", "capitalize", ""},  {"\"they're bill's 2nd\"", "title", ""}, {"''", "upper", ""},
    });
}

// The empty string answers False to the class tests listed here. Case tests need at least one
// cased character and ignore the rest: 'ABC1' is upper, '123' is neither upper nor lower.
TEST_F(StrTypesTest, CharacterClasses) {
    check_against_python({
        {"'abc'", "isalpha", ""},    {"''", "isalpha", ""},        {"'ab1'", "isalpha", ""},     {"'123'", "isdigit", ""},
        {"'12a'", "isdigit", ""},    {"' \\t\\n'", "isspace", ""}, {"''", "isspace", ""},        {"'ABC1'", "isupper", ""},
        {"'123'", "isupper", ""},    {"'abc'", "islower", ""},     {"'aBc'", "islower", ""},     {"'a1'", "isalnum", ""},
        {"'a_1'", "isalnum", ""},    {"'Hello World'", "istitle", ""}, {"'Hello world'", "istitle", ""},
        {"'HeLLo'", "istitle", ""},  {"'_x1'", "isidentifier", ""}, {"'1x'", "isidentifier", ""},
        {"''", "isidentifier", ""},  {"'abc'", "isascii", ""},     {"'é'", "isascii", ""},       {"'42'", "isdecimal", ""},
    });
}

// The decode rows include truncated sequences, an overlong form (c0 80), a surrogate (ed a0 80)
// and a value above U+10FFFF (f4 90 80 80), which strict UTF-8 rejects. Mixing str and bytes
// arguments raises TypeError. Python normally looks up an error handler only when an error occurs,
// so 'bogus' on plain b'a' still decodes.
TEST_F(StrTypesTest, BytesMethodsAndTheCodec) {
    check_against_python({
        {"b'a,b'", "split", "b','"},              {"b'abc'", "find", "b'c'"},           {"b'abc'", "find", "'c'"},
        {"b' x '", "strip", ""},                  {"b'aXb'", "upper", ""},              {"b'aXb'", "lower", ""},
        {"b'x'", "join", "[b'a', b'b']"},         {"b'x'", "join", "['a']"},            {"b'abc'", "count", "b''"},
        {"b'abc'", "replace", "b'b', b'xx'"},     {"b'abc'", "partition", "b'b'"},      {"b'abc'", "startswith", "b'ab'"},
        {"b'abc'", "index", "b'z'"},              {"b'ab'", "center", "6, b'-'"},       {"b'ab'", "zfill", "4"},
        {"b'\\xff\\xfe'", "hex", ""},             {"b'abc'", "hex", "':'"},             {"b''", "hex", ""},
        {"b'\\xc3\\xa9t\\xc3\\xa9'", "decode", ""}, {"b'\\xc3\\xa9'", "decode", "'utf-8'"},
        {"b'\\xff'", "decode", ""},               {"b'\\xffa'", "decode", "'utf-8', 'replace'"},
        {"b'\\xffa'", "decode", "errors='ignore'"}, {"b'\\xe2\\x82'", "decode", ""},   {"b'\\xe2\\x82x'", "decode", ""},
        {"b'\\xc0\\x80'", "decode", ""},          {"b'\\xed\\xa0\\x80'", "decode", ""}, {"b'\\xf4\\x90\\x80\\x80'", "decode", ""},
        {"b'\\xf0\\x9f\\x98\\x80'", "decode", ""}, {"b'\\x80abc'", "decode", "'utf-8', 'replace'"},
        {"b'abc'", "decode", "'ascii'"},          {"b'\\xc3\\xa9'", "decode", "'ascii'"}, {"b'a'", "decode", "'no-such-codec'"},
        {"b'a'", "decode", "'utf-8', 'bogus'"},   {"'é'", "encode", ""},                {"'é'", "encode", "'ascii'"},
        {"'aé'", "encode", "'ascii', 'ignore'"},  {"'x'", "encode", "encoding='UTF8'"}, {"'x'", "encode", "'rot13'"},
    });
}

TEST_F(StrTypesTest, IndexingAndSlicingCountCharacters) {
    struct {
        // The same subscript is written twice, as text for Python and as objects for the
        // interpreter, and the two must be kept in step by hand.
        const char *index;  // Python subscription text
        // For a plain index only start is used; the zeros in stop and step are fillers that
        // is_slice keeps from being read.
        qn_obj_t start, stop, step;
        bool is_slice;
    } cases[] = {
        {"[1]", I(1), 0, 0, false},   {"[-1]", I(-1), 0, 0, false},  {"[5]", I(5), 0, 0, false},
        {"[-6]", I(-6), 0, 0, false}, {"[1:3]", I(1), I(3), qn_const_none, true},
        {"[::-1]", qn_const_none, qn_const_none, I(-1), true},     {"[::2]", qn_const_none, qn_const_none, I(2), true},
        {"[10:]", I(10), qn_const_none, qn_const_none, true},      {"[-100:2]", I(-100), I(2), qn_const_none, true},
        {"[4:1:-2]", I(4), I(1), I(-2), true},                     {"[::0]", qn_const_none, qn_const_none, I(0), true},
    };
    // Each text has five characters but a different byte length (6, 5 and 15), so [5] and [-6]
    // fall just outside all three, and an index counted in bytes would show up.
    for (const char *text : {"'héllo'", "'abcde'", "'日本語テキ'"}) {
        std::vector<std::string> exprs;
        for (auto &c : cases) {
            exprs.push_back(std::string(text) + c.index);
        }
        std::vector<std::string> expected = python_results(exprs);
        ASSERT_EQ(expected.size(), exprs.size());
        for (size_t i = 0; i < exprs.size(); i++) {
            auto &c = cases[i];
            std::string got = outcome([&] {
                // Built inside the lambda, so that an error from making the slice or from using
                // it, as with the zero step of [::0], is reported the same way.
                qn_obj_t index = c.is_slice ? qn_obj_new_slice(c.start, c.stop, c.step) : c.start;
                return qn_obj_subscr(literal(text), index, QN_MARK_OBJ);
            });
            EXPECT_EQ(got, expected[i]) << exprs[i];
        }
    }
    // Iteration yields whole characters and len counts them; the stored length stays in bytes.
    qn_obj_t s = S("aé日😀");
    EXPECT_EQ(QN_OBJ_SMALL_INT_VALUE(qn_obj_len(s)), 4);
    // 1 + 2 + 3 + 4 bytes for the four characters.
    EXPECT_EQ(((qn_obj_str_t *)QN_OBJ_TO_PTR(s))->len, 10u);
    std::string joined;
    qn_obj_iter_buf_t buf;
    qn_obj_t it = qn_getiter(s, &buf);
    // The end of iteration is the QN_NULL_OBJ return value, not a raise, so the loop needs no
    // catch.
    for (qn_obj_t ch; (ch = qn_iternext(it)) != QN_NULL_OBJ;) {
        joined += str(ch) + "|";
    }
    EXPECT_EQ(joined, "a|é|日|😀|");
}

TEST_F(StrTypesTest, MalformedUtf8StaysWithinTheText) {
    // A str holding bytes that are not UTF-8 (as source text may): counting, indexing, slicing, iterating
    // and searching only ever look inside its bytes. The heap copy ends exactly where a stray lead byte
    // claims more continuation bytes than there are.
    static const char raw[] = "a\xe2\x82\xff\x80\x80z\xf0";
    // The length is passed explicitly and leaves out the terminator of the C array.
    qn_obj_t s = qn_obj_new_str_copy(&qn_type_str, (const byte *)raw, sizeof(raw) - 1);
    size_t n = QN_OBJ_SMALL_INT_VALUE(qn_obj_len(s));
    EXPECT_EQ(n, 5u);  // a, \xe2\x82, \xff\x80\x80, z, \xf0
    std::string whole;
    for (size_t i = 0; i < n; i++) {
        whole += str(qn_obj_subscr(s, I((qn_int_t)i), QN_MARK_OBJ));
    }
    // The pieces joined give back the text, so no byte is lost or handed out twice, even where a
    // sequence is broken.
    EXPECT_EQ(whole, std::string(raw, sizeof(raw) - 1));
    EXPECT_EQ(str(qn_obj_subscr(s, qn_obj_new_slice(I(-2), qn_const_none, qn_const_none), QN_MARK_OBJ)), "z\xf0");
    // Index 3 counts the broken sequences as one character each; the byte offset of z is 6.
    EXPECT_EQ(repr(call_method_text(s, "find", "'z'")), "3");
    // There is no 'a' at the far end, so stripping it must equal dropping the first character.
    EXPECT_EQ(repr(call_method_text(s, "strip", "'a'")), repr(qn_obj_subscr(s, qn_obj_new_slice(I(1), qn_const_none, qn_const_none), QN_MARK_OBJ)));
    EXPECT_RAISES("TypeError: ord() expected a character, but string of length 5 found", qn_str_ord(s));
    EXPECT_RAISES("UnicodeDecodeError: 'utf-8' codec can't decode byte 0xf0 in position 0: invalid utf-8",
                  call_method_text(B("\xf0"), "decode", ""));
}

TEST_F(StrTypesTest, OrdChrAndTheStrConstructor) {
    EXPECT_EQ(repr(qn_str_ord(S("é"))), "233");
    EXPECT_EQ(repr(qn_str_ord(B("\xff"))), "255");
    EXPECT_EQ(repr(qn_str_ord(S("😀"))), "128512");
    EXPECT_RAISES("TypeError: ord() expected a character, but string of length 2 found", qn_str_ord(S("ab")));
    EXPECT_RAISES("TypeError: ord() expected a character, but string of length 0 found", qn_str_ord(B("")));
    EXPECT_EQ(str(qn_str_chr(0x65e5)), "日");
    EXPECT_TRUE(qn_obj_is_qstr(qn_str_chr('a')));  // single ASCII characters are interned
    EXPECT_RAISES("ValueError: char not in range(0x110000)", qn_str_chr(0x110000));
    EXPECT_RAISES("ValueError: char not in range(0x110000)", qn_str_chr(-1));

    // Calls the type object as Python code would, with positional arguments only. The braced
    // list's array lives until the call returns, so handing over args.begin() is enough.
    auto call = [](const qn_obj_type_t *t, std::initializer_list<qn_obj_t> args) {
        return qn_call_function_n_kw(QN_OBJ_FROM_PTR(t), args.size(), 0, args.begin());
    };
    EXPECT_EQ(repr(call(&qn_type_str, {B("\xc3\xa9"), S("utf-8")})), "'é'");
    // ef bf bd is the UTF-8 of U+FFFD, the replacement character put in place of the bad byte.
    EXPECT_EQ(repr(call(&qn_type_str, {B("a\xff"), S("utf-8"), S("replace")})), "'a\xef\xbf\xbd'");
    EXPECT_RAISES("UnicodeDecodeError: 'utf-8' codec can't decode byte 0xff in position 1: invalid utf-8",
                  call(&qn_type_str, {B("a\xff"), S("utf-8")}));
    EXPECT_EQ(repr(call(&qn_type_str, {I(-12)})), "'-12'");
    EXPECT_EQ(repr(call(&qn_type_bytes, {S("é"), S("utf8")})), "b'\\xc3\\xa9'");
    // An integer argument is a count of zero bytes, while a list supplies the byte values
    // themselves.
    EXPECT_EQ(repr(call(&qn_type_bytes, {I(3)})), "b'\\x00\\x00\\x00'");
    EXPECT_EQ(repr(call(&qn_type_bytes, {literal("[104, 105]")})), "b'hi'");
    EXPECT_RAISES("TypeError: string argument without an encoding", call(&qn_type_bytes, {S("x")}));
    EXPECT_RAISES("ValueError: negative count", call(&qn_type_bytes, {I(-1)}));
    EXPECT_RAISES("ValueError: bytes must be in range(0, 256)",
                  call(&qn_type_bytes, {literal("[256]")}));
    // 0x3fffffff is 1073741823, the figure in the message: a size that cannot be had must come
    // back as a Python exception.
    EXPECT_RAISES("MemoryError: memory allocation failed, allocating 1073741823 bytes",
                  call(&qn_type_bytes, {I(0x3fffffff)}));
}
