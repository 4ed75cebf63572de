// The line editor driven byte by byte, with the exact bytes it echoes: editing inside the line, keys
// and escape sequences, UTF-8 characters (stray and over-long bytes included), history, line ends,
// auto-indent and tab completion; and random byte soup checked against a model of the terminal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <random>
#include <string>
#include <vector>
#include "console_fixture.h"
#include "shared/readline/readline.h"

namespace {

struct Edited {
    std::string echo;
    std::string line;
    int result;
};

class ReadlineTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        readline_init0();
        readline_set_completer(nullptr);
    }
    void TearDown() override {
        readline_set_completer(nullptr);
        ConsoleTest::TearDown();
    }
    // Edits a line that already holds `before`, as the continuation of a statement begun just now.
    Edited edit(const std::string &keys, const std::string &before = "", const char *prompt = ">>> ") {
        vstr_t line;
        vstr_init(&line, 8);
        if (!before.empty()) {
            readline_init(&line, "");  // a new statement: auto-indent is on for its lines
        }
        vstr_add_strn(&line, before.data(), before.size());
        take(channels.terminal);
        readline_init(&line, prompt);
        int r = -1;
        for (char c : keys) {
            r = readline_process_char((uint8_t)c);
            if (r >= 0) break;
        }
        return {take(channels.terminal), std::string(line.buf, line.len), r};
    }
};

#define LEFT "\x1b[D"
#define RIGHT "\x1b[C"
#define UP "\x1b[A"
#define DOWN "\x1b[B"
#define HOME "\x1b[H"
#define END "\x1b[F"
#define DEL "\x1b[3~"
#define E_ACUTE "\xc3\xa9"
#define EURO "\xe2\x82\xac"
#define SNAKE "\xf0\x9f\x90\x8d"

TEST_F(ReadlineTest, EditingKeysEchoExactly) {
    struct Case {
        const char *keys, *echo, *line;
    } cases[] = {
        {"abc", ">>> abc", "abc"},
        {"abd" LEFT "c", ">>> abd\bcd\b", "abcd"},
        {"abc" LEFT "\b", ">>> abc\b\b\x1b[Kc\b", "ac"},
        {"abc" LEFT LEFT "\x7f", ">>> abc\b\b\b\x1b[Kbc\b\b", "bc"},
        {"abc" HOME DEL, ">>> abc\b\b\b\x1b[Kbc\b\b", "bc"},
        {"abc" DEL, ">>> abc", "abc"},
        {"abc" RIGHT, ">>> abc", "abc"},
        {"ab" HOME RIGHT, ">>> ab\b\ba", "ab"},
        {"abc\x01\x05", ">>> abc\b\b\babc", "abc"},
        {"ab\x1b[1~\x1b[4~", ">>> ab\b\bab", "ab"},
        {"ab\x1b[7~\x1b[8~", ">>> ab\b\bab", "ab"},
        {"abcdef\x1bOH\x1bOF", ">>> abcdef\x1b[6Dabcdef", "abcdef"},
        {"abcdef" HOME "x", ">>> abcdef\x1b[6Dxabcdef\x1b[6D", "xabcdef"},
        {"\b" LEFT HOME, ">>> ", ""},
        {"ab" LEFT "\x0c", ">>> ab\b\x1b[;H\x1b[2J>>> ab\b", "ab"},
        {"a\x02\x04\x06\x0b", ">>> a", "a"},
        {"\x1bXa\x1b[Zb\x1b[5~c\x1b[1xd", ">>> abcd", "abcd"},
        {"        \b", ">>>         \b\b\b\b\x1b[K", "    "},
        {"   \b", ">>>    \b\x1b[K", "  "},
        {"x  \b", ">>> x  \b\x1b[K", "x "},
        {"x \t", ">>> x     ", "x     "},
    };
    for (const Case &c : cases) {
        Edited e = edit(c.keys);
        EXPECT_EQ(e.echo, c.echo) << c.keys;
        EXPECT_EQ(e.line, c.line) << c.keys;
        EXPECT_EQ(e.result, -1) << c.keys;
    }
}

TEST_F(ReadlineTest, Utf8CharactersAreInsertedAndDeletedWhole) {
    struct Case {
        const char *keys, *echo, *line;
    } cases[] = {
        {E_ACUTE, ">>> " E_ACUTE, E_ACUTE},
        {"ab" LEFT E_ACUTE, ">>> ab\b" E_ACUTE "b\b", "a" E_ACUTE "b"},
        {"ab" LEFT E_ACUTE HOME, ">>> ab\b" E_ACUTE "b\b\b\b", "a" E_ACUTE "b"},
        {"a" E_ACUTE "\b", ">>> a" E_ACUTE "\b\x1b[K", "a"},
        {E_ACUTE "a" HOME DEL, ">>> " E_ACUTE "a\b\b\x1b[Ka\b", "a"},
        {EURO SNAKE "\x01", ">>> " EURO SNAKE "\b\b", EURO SNAKE},
        {EURO SNAKE "\b\b", ">>> " EURO SNAKE "\b\x1b[K\b\x1b[K", ""},
        {SNAKE "x" LEFT "\b", ">>> " SNAKE "x\b\b\x1b[Kx\b", "x"},
    };
    for (const Case &c : cases) {
        Edited e = edit(c.keys);
        EXPECT_EQ(e.echo, c.echo) << c.keys;
        EXPECT_EQ(e.line, c.line) << c.keys;
    }
}

// Bytes that cannot continue a character (stray continuation bytes, 0xF8..0xFF, a lead cut short)
// are characters of their own: inserted at the cursor, one column, deleted alone.
TEST_F(ReadlineTest, StrayAndInvalidBytesAreSingleCharacters) {
    struct Case {
        std::string keys, echo, line;
    } cases[] = {
        {"\x80\xbf" "a" HOME, ">>> \x80\xbf" "a\b\b\b", "\x80\xbf" "a"},
        {"\x80\x80\x80" LEFT "x", ">>> \x80\x80\x80\bx\x80\b", "\x80\x80x\x80"},
        {"\xf8\xff\b", ">>> \xf8\xff\b\x1b[K", "\xf8"},
        {"\xfe" "a" HOME DEL, ">>> \xfe" "a\b\b\x1b[Ka\b", "a"},
        {"\xe2" "a", ">>> \xe2" "a", "\xe2" "a"},
        {"\xe2\x82" HOME, ">>> \xe2\x82\b", "\xe2\x82"},
        {E_ACUTE "\xa9\b", ">>> " E_ACUTE "\xa9\b\x1b[K", E_ACUTE},
        {"\xc3\xa9\xa9\xa9" HOME, ">>> " E_ACUTE "\xa9\xa9\b\b\b", E_ACUTE "\xa9\xa9"},
        {"\xf0\x9f\x90\x8d\x8d\b\b", ">>> " SNAKE "\x8d\b\x1b[K\b\x1b[K", ""},
    };
    for (const Case &c : cases) {
        Edited e = edit(c.keys);
        EXPECT_EQ(e.echo, c.echo) << testing::PrintToString(c.keys);
        EXPECT_EQ(e.line, c.line) << testing::PrintToString(c.keys);
    }
}

TEST_F(ReadlineTest, ControlCodesEndTheLine) {
    for (int code = 1; code <= 5; code++) {
        Edited e = edit(std::string(1, (char)code));
        EXPECT_EQ(e.result, code) << "on an empty line";
        EXPECT_EQ(e.echo, ">>> ");
    }
    EXPECT_EQ(edit("ab\x03").result, 3) << "Ctrl-C also on a non-empty line";
    EXPECT_EQ(edit("\x03", "x = 1\n", "... ").result, 3) << "empty continuation line";
    Edited e = edit("ab\r");
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.echo, ">>> ab\r\n");
}

TEST_F(ReadlineTest, CrLfAndLfCrEndOneLineButRepeatedEndsEachCount) {
    EXPECT_EQ(edit("a\r").result, 0);
    Edited e = edit("\nb\r");
    EXPECT_EQ(e.line, "b") << "the LF of CR LF is dropped";
    EXPECT_EQ(e.result, 0);
    e = edit("\r");
    EXPECT_EQ(e.result, 0) << "CR after CR is a new line end";
    EXPECT_EQ(edit("c\n").result, 0);
    e = edit("\r");
    EXPECT_EQ(e.result, -1) << "the CR of LF CR is dropped";
    e = edit("x\n");
    EXPECT_EQ(e.result, 0) << "a byte in between ends the pairing";
    EXPECT_EQ(e.line, "x");
}

TEST_F(ReadlineTest, HistoryUpAndDownReplaceTheLine) {
    edit("one\r");
    edit("two\r");
    Edited e = edit("x" UP);
    EXPECT_EQ(e.echo, ">>> x\b\x1b[Ktwo");
    EXPECT_EQ(e.line, "two");
    e = edit(UP UP UP);
    EXPECT_EQ(e.echo, ">>> \x1b[Ktwo\b\b\b\x1b[Kone");
    EXPECT_EQ(e.line, "one") << "no third entry";
    e = edit(UP UP DOWN DOWN DOWN);
    EXPECT_EQ(e.echo, ">>> \x1b[Ktwo\b\b\b\x1b[Kone\b\b\b\x1b[Ktwo\b\b\b\x1b[K");
    EXPECT_EQ(e.line, "");
    e = edit("y = 2" UP, "x = 1\n", "... ");
    EXPECT_EQ(e.line, "x = 1\ntwo") << "earlier lines of the statement are kept";
}

TEST_F(ReadlineTest, HistoryKeepsEightDistinctNonEmptyEntriesNewestFirst) {
    for (int i = 0; i < 10; i++) {
        edit("h" + std::to_string(i) + "\r");
    }
    edit("h9\r");
    edit("\r");
    const char **hist = qn_state_ctx.vm.readline_hist;
    for (int i = 0; i < QN_READLINE_HIST_SIZE; i++) {
        ASSERT_NE(hist[i], nullptr);
        EXPECT_EQ(std::string(hist[i]), "h" + std::to_string(9 - i));
    }
    readline_push_history("direct");
    EXPECT_EQ(std::string(hist[0]), "direct");
    readline_init0();
    for (int i = 0; i < QN_READLINE_HIST_SIZE; i++) EXPECT_EQ(hist[i], nullptr);
}

TEST_F(ReadlineTest, AutoIndentFollowsThePreviousLine) {
    struct Case {
        const char *before, *echo, *line;
    } cases[] = {
        {"if x:\n", "...     ", "if x:\n    "},
        {"def f():\n    if x:\n", "...         ", "def f():\n    if x:\n        "},
        {"if x:\n    y = 1\n", "...     ", "if x:\n    y = 1\n    "},
        {"if x:\n    y = 1\n    \n", "...     ", "if x:\n    y = 1\n    \n    "},
        {"if x:\n    \n    \n", "... ", "if x:\n    \n    \n"},
        {"x = (1,\n", "... ", "x = (1,\n"},
    };
    for (const Case &c : cases) {
        Edited e = edit("", c.before, "... ");
        EXPECT_EQ(e.echo, c.echo) << c.before;
        EXPECT_EQ(e.line, c.line) << c.before;
    }
}

TEST_F(ReadlineTest, PastedIndentationIsNotDoubled) {
    Edited e = edit("    pass", "if x:\n", "... ");
    EXPECT_EQ(e.echo, "...     \b\b\b   pass");
    EXPECT_EQ(e.line, "if x:\n    pass");
    // A tab right after the indent is swallowed and turns auto-indent off for the rest of the statement.
    vstr_t line;
    vstr_init(&line, 8);
    readline_init(&line, ">>> ");
    vstr_add_str(&line, "if x:\n");
    readline_init(&line, "... ");
    for (char c : std::string("\tpass\r")) readline_process_char(c);
    EXPECT_EQ(std::string(line.buf, line.len), "if x:\n    pass");
    vstr_add_byte(&line, '\n');
    take(channels.terminal);
    readline_init(&line, "... ");
    EXPECT_EQ(take(channels.terminal), "... ");
    EXPECT_EQ(std::string(line.buf, line.len), "if x:\n    pass\n");
}

const char *completion_text;
std::string completer_saw;
int complete_stub(const char *text, size_t len, const qn_print_t *print, const char **completion) {
    completer_saw.assign(text, len);
    if (completer_saw == "x") {
        qn_printf(print, "\nxa  xb\n");
        return -1;
    }
    *completion = completion_text;
    return completion_text ? (int)strlen(completion_text) : 0;
}

TEST_F(ReadlineTest, TabCompletesTheWordBeforeTheCursorOrIndents) {
    readline_set_completer(complete_stub);
    completion_text = "port";
    Edited e = edit("im\t");
    EXPECT_EQ(completer_saw, "im");
    EXPECT_EQ(e.echo, ">>> import");
    EXPECT_EQ(e.line, "import");
    e = edit("im" LEFT "\t");
    EXPECT_EQ(completer_saw, "i") << "only the text up to the cursor";
    EXPECT_EQ(e.line, "iportm");
    e = edit("x\t");
    EXPECT_EQ(e.echo, ">>> x\r\nxa  xb\r\n>>> x") << "the candidates are listed, then prompt and line again";
    EXPECT_EQ(e.line, "x");
    completion_text = nullptr;
    completer_saw.clear();
    e = edit(" \t", "x = 1\n", "... ");
    EXPECT_EQ(completer_saw, "") << "after white space a tab indents";
    EXPECT_EQ(e.line, "x = 1\n     ");
    e = edit("\t", "x = 1\n", "... ");
    EXPECT_EQ(e.line, "x = 1\n    ") << "also at the start of a continuation line";
    EXPECT_EQ(completer_saw, "");
}

// A terminal as far as the editor drives it: character cells, the cursor column, backspace, erase to
// the end of the line, cursor-left by n, clear screen and home; bytes the cells take as UTF-8.
struct TerminalModel {
    std::vector<std::string> cells;
    size_t col = 0;
    size_t cont_left = 0;  // continuation bytes the last cell still takes

    static size_t conts_of(unsigned char b) {
        return b >= 0xC0 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF7 ? 3 : 0;
    }
    void feed(const std::string &out) {
        for (size_t i = 0; i < out.size(); i++) {
            unsigned char b = (unsigned char)out[i];
            if (b == 0x1b) {
                size_t j = i + 2;
                size_t n = 0;
                bool digits = false;
                while (j < out.size() && (isdigit((unsigned char)out[j]) || out[j] == ';')) {
                    if (out[j] != ';') n = n * 10 + (out[j] - '0'), digits = true;
                    j++;
                }
                char cmd = out[j];
                if (cmd == 'K') cells.resize(std::min(cells.size(), col));
                if (cmd == 'D') col -= std::min(col, digits ? n : 1);
                if (cmd == 'H') col = 0;
                if (cmd == 'J') cells.clear();
                i = j;
                cont_left = 0;
            } else if (b == '\b') {
                col -= col > 0;
                cont_left = 0;
            } else if (b == '\r') {
                col = 0;
            } else if (b == '\n') {
                cells.clear();
            } else if (cont_left > 0 && (b & 0xC0) == 0x80) {
                cells[col - 1] += (char)b;
                cont_left--;
            } else {
                if (col < cells.size()) cells[col] = std::string(1, (char)b);
                else cells.resize(col), cells.push_back(std::string(1, (char)b));
                col++;
                cont_left = conts_of(b);
            }
        }
    }
    std::string text_after(size_t prompt_cells) const {
        std::string s;
        for (size_t i = prompt_cells; i < cells.size(); i++) s += cells[i];
        return s;
    }
};

// Soup of keys typed into a line held in a buffer of exactly its size outside the collected heap, so
// that the sanitizer sees any step past its end. `check_screen`: after every key the terminal must show
// exactly the line (for keys that leave no character half-typed and with no byte-wise cursor steps).
void type_soup(const std::vector<std::string> &keys, unsigned seed, bool check_screen) {
    const size_t kCap = 40;
    std::mt19937 rng(seed);
    char *storage = (char *)malloc(kCap);
    vstr_t line;
    vstr_init_fixed_buf(&line, kCap, storage);
    TerminalModel screen;
    take(channels.terminal);
    readline_init(&line, ">>> ");
    std::string log;
    bool moved_bytewise = false;  // left and right step through a character byte by byte
    for (int step = 0; step < 400; step++) {
        const std::string &k = keys[rng() % keys.size()];
        int r = -1;
        for (char c : k) r = readline_process_char((uint8_t)c);
        ASSERT_LE(line.len, kCap);
        moved_bytewise |= k == LEFT || k == RIGHT;
        if (r >= 0) {
            if (r != 0) qn_hal_stdout_tx_str("\r\n");  // as the prompt does after a control code
            line.len = 0;
            moved_bytewise = false;
            readline_init(&line, ">>> ");
        }
        std::string out = take(channels.terminal);
        log += "[" + k + "|" + out + "]";
        screen.feed(out);
        if (check_screen && (unsigned char)k.back() < 0x80 && !moved_bytewise) {
            ASSERT_EQ(screen.text_after(4), std::string(line.buf, line.len))
                << "seed " << seed << " step " << step << " log " << testing::PrintToString(log);
            log.clear();
        }
    }
    // Whatever the soup left, the line is still whole: its end is reachable and it ends cleanly. ('~'
    // first ends any escape sequence left open.)
    for (char c : std::string("~" END "Z")) readline_process_char(c);
    if (line.len < kCap) {
        EXPECT_EQ(line.buf[line.len - 1], 'Z') << "seed " << seed;
    }
    EXPECT_EQ(readline_process_char('\r'), 0);
    free(storage);
}

const std::vector<std::string> kKeys = {
    "b", " ", "\b", "\x7f", "\t", UP, DOWN, HOME, END, DEL, "\x1bOH", "\x1b[1~", "\x1b[4~", "\x01", "\x05",
    "\x0c", "\x1b", "\x1b[", "\x1b[9", "\r", "\n", LEFT, RIGHT,
};

// Whole characters, stray continuation bytes and 0xF8..0xFF: the screen follows the line exactly.
TEST_F(ReadlineTest, SoupOfWholeAndStrayCharactersKeepsScreenAndLineAgreed) {
    std::vector<std::string> keys = kKeys;
    for (const char *k : {"a", E_ACUTE, EURO, SNAKE, "\x80", "\xa9", "\xbf", "\xf8", "\xfe", "\xff"}) keys.push_back(k);
    for (unsigned seed = 1; seed <= 60; seed++) {
        type_soup(keys, seed, true);
        if (HasFatalFailure()) return;
    }
}

// Any byte at all, one at a time (leads cut short, continuation bytes anywhere): every position stays
// inside the line.
TEST_F(ReadlineTest, SoupOfArbitraryBytesNeverStepsOutsideTheLine) {
    std::vector<std::string> keys = kKeys;
    for (int b = 0x20; b < 0x100; b++) {
        if (b != 0x7f) keys.push_back(std::string(1, (char)b));
    }
    for (unsigned seed = 1; seed <= 60; seed++) {
        type_soup(keys, seed, false);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
