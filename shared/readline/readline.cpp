// The line editor. Invariant: orig_line_len <= cursor_pos <= line->len; every position used is
// derived from those and clamped to them, whatever bytes arrive. Relies on the console primitives
// (py/qnhal.h), vstr and the history slots of the interpreter state.
#include "shared/readline/readline.h"
#include <string.h>
#include "py/misc.h"
#include "py/qnhal.h"
#include "py/qnstate.h"
#include "shared/runtime/pyexec.h"

#define CHAR_CTRL_L (12)
#define CHAR_ESC (27)
#define CHAR_BS (8)
#define CHAR_DEL (127)

#define AUTO_INDENT_ENABLED (1)
#define AUTO_INDENT_JUST_ADDED (2)

#define INDENT_STEP (4)

enum { ESEQ_NONE, ESEQ_ESC, ESEQ_ESC_BRACKET, ESEQ_ESC_BRACKET_DIGIT, ESEQ_ESC_O };

typedef struct {
    vstr_t *line;
    size_t orig_line_len;
    int escape_seq;
    int hist_cur;
    size_t cursor_pos;
    uint8_t utf8_cont_chars;
    // Continuation bytes the character being typed needs; 0 when none is pending. Its lead byte
    // sits at cursor_pos, followed by the utf8_cont_chars received so far.
    uint8_t utf8_cont_expected;
    char escape_seq_buf[1];
    char last_nl;
    uint8_t auto_indent_state;
    const char *prompt;
} readline_t;

static readline_t rl;
static readline_completer_t completer = qn_repl_autocomplete;

void readline_set_completer(readline_completer_t c) {
    completer = c;
}

static bool is_cont(byte b) {
    return (b & 0xC0) == 0x80;
}

// Continuation bytes a lead byte announces; stray continuation bytes and 0xF8..0xFF announce none
// and so are characters of one byte.
static size_t cont_bytes_of_lead(byte b) {
    if (b >= 0xC0 && b <= 0xDF) {
        return 1;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        return 2;
    }
    if (b >= 0xF0 && b <= 0xF7) {
        return 3;
    }
    return 0;
}

static byte at(size_t i) {
    return (byte)rl.line->buf[i];
}

// Bytes of the character that starts at i, never reaching end.
static size_t char_len_at(size_t i, size_t end) {
    size_t want = cont_bytes_of_lead(at(i));
    size_t n = 1;
    while (n <= want && i + n < end && is_cont(at(i + n))) {
        n++;
    }
    return n;
}

// Bytes of the character that ends at end, never reaching left of from; agrees with char_len_at.
static size_t char_len_before(size_t from, size_t end) {
    if (!is_cont(at(end - 1))) {
        return 1;
    }
    for (size_t back = 2; back <= 4 && back <= end - from; back++) {
        size_t lead = end - back;
        if (!is_cont(at(lead))) {
            return char_len_at(lead, end) == back ? back : 1;
        }
    }
    return 1;
}

// Screen columns of the bytes [from, to): one per character.
static size_t columns(size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to; i += char_len_at(i, to)) {
        n++;
    }
    return n;
}

static void print_range(size_t from, size_t to) {
    if (to > from) {
        qn_hal_stdout_tx_strn(rl.line->buf + from, to - from);
    }
}

static void move_back(size_t n) {
    if (n == 0) {
        return;
    }
    if (n <= 4) {
        qn_hal_stdout_tx_strn("\b\b\b\b", n);
        return;
    }
    char seq[16];
    size_t len = 0;
    char digits[10];
    size_t d = 0;
    for (; n > 0; n /= 10) {
        digits[d++] = (char)('0' + n % 10);
    }
    seq[len++] = CHAR_ESC;
    seq[len++] = '[';
    while (d > 0) {
        seq[len++] = digits[--d];
    }
    seq[len++] = 'D';
    qn_hal_stdout_tx_strn(seq, len);
}

// Shows the line from the cursor on (erasing the old tail first when the line shrank), puts the screen
// cursor step bytes further on and moves cursor_pos there.
static void redraw_from_cursor(bool shrunk, size_t step) {
    size_t len = rl.line->len;
    size_t target = rl.cursor_pos + step <= len ? rl.cursor_pos + step : len;
    if (shrunk) {
        qn_hal_stdout_tx_str("\x1b[K");
    }
    print_range(rl.cursor_pos, len);
    move_back(columns(target, len));
    rl.cursor_pos = target;
}

// Inserts n bytes at pos (at most the line's end); false when the buffer could not take them all.
static bool insert_bytes(size_t pos, const char *bytes, size_t n) {
    vstr_t *line = rl.line;
    size_t before = line->len;
    if (pos > before) {
        pos = before;
    }
    for (size_t i = 0; i < n; i++) {
        vstr_ins_byte(line, pos + i, (byte)bytes[i]);
    }
    if (line->len == before + n) {
        return true;
    }
    vstr_cut_out_bytes(line, pos, line->len - before);  // a fixed buffer ran out: take back the part
    return false;
}

// The cursor moves over the character as the line now holds it: a lead left short takes the stray
// continuation bytes that already followed it, as the terminal shows them.
static void finish_pending_char(void) {
    rl.utf8_cont_expected = 0;
    rl.utf8_cont_chars = 0;
    redraw_from_cursor(false, char_len_at(rl.cursor_pos, rl.line->len));
}

static void key_home(void) {
    move_back(columns(rl.orig_line_len, rl.cursor_pos));
    rl.cursor_pos = rl.orig_line_len;
}

static void key_end(void) {
    print_range(rl.cursor_pos, rl.line->len);
    rl.cursor_pos = rl.line->len;
}

static void key_right(void) {
    if (rl.cursor_pos < rl.line->len) {
        print_range(rl.cursor_pos, rl.cursor_pos + 1);
        rl.cursor_pos++;
    }
}

static void key_left(void) {
    if (rl.cursor_pos > rl.orig_line_len) {
        move_back(1);
        rl.cursor_pos--;
    }
}

static void key_delete(void) {
    if (rl.cursor_pos < rl.line->len) {
        vstr_cut_out_bytes(rl.line, rl.cursor_pos, char_len_at(rl.cursor_pos, rl.line->len));
        redraw_from_cursor(true, 0);
    }
}

static void key_backspace(void) {
    size_t orig = rl.orig_line_len;
    size_t cursor = rl.cursor_pos;
    if (cursor <= orig) {
        return;
    }
    bool only_spaces = true;
    for (size_t i = orig; i < cursor && only_spaces; i++) {
        only_spaces = at(i) == ' ';
    }
    size_t n, cols;
    if (only_spaces) {
        n = cols = cursor - orig >= INDENT_STEP ? INDENT_STEP : 1;
    } else {
        n = char_len_before(orig, cursor);
        cols = 1;
    }
    move_back(cols);
    rl.cursor_pos = cursor - n;
    vstr_cut_out_bytes(rl.line, rl.cursor_pos, n);
    redraw_from_cursor(true, 0);
}

static void show_history_text(const char *text) {
    key_home();
    rl.line->len = rl.orig_line_len;
    vstr_add_str(rl.line, text);
    redraw_from_cursor(true, rl.line->len - rl.cursor_pos);
}

static void key_up(void) {
    if (rl.hist_cur < QN_READLINE_HIST_SIZE - 1 && QN_STATE_VM(readline_hist)[rl.hist_cur + 1] != nullptr) {
        rl.hist_cur++;
        show_history_text(QN_STATE_VM(readline_hist)[rl.hist_cur]);
    }
}

static void key_down(void) {
    if (rl.hist_cur >= 0) {
        rl.hist_cur--;
        const char *text = rl.hist_cur >= 0 ? QN_STATE_VM(readline_hist)[rl.hist_cur] : nullptr;
        show_history_text(text != nullptr ? text : "");
    }
}

static void insert_printable(byte b) {
    if (rl.utf8_cont_expected != 0 && is_cont(b)) {
        if (!insert_bytes(rl.cursor_pos + 1 + rl.utf8_cont_chars, (const char *)&b, 1)) {
            return;
        }
        if (++rl.utf8_cont_chars == rl.utf8_cont_expected) {
            finish_pending_char();
        }
        return;
    }
    if (!insert_bytes(rl.cursor_pos, (const char *)&b, 1)) {
        return;
    }
    rl.utf8_cont_chars = 0;
    rl.utf8_cont_expected = (uint8_t)cont_bytes_of_lead(b);
    if (rl.utf8_cont_expected == 0) {
        redraw_from_cursor(false, 1);
    }
}

static void tab(void) {
    size_t cursor = rl.cursor_pos;
    if (cursor > 0) {
        byte before = at(cursor - 1);
        if (before == ' ' || before == '\t' || before == '\n' || before == '\r') {
            if (insert_bytes(cursor, "    ", INDENT_STEP)) {
                redraw_from_cursor(false, INDENT_STEP);
            }
            return;
        }
    }
    if (completer == nullptr) {
        return;
    }
    const char *completion = nullptr;
    int n = completer(rl.line->buf + rl.orig_line_len, cursor - rl.orig_line_len, &qn_plat_print, &completion);
    if (n < 0) {
        qn_hal_stdout_tx_str(rl.prompt);
        print_range(rl.orig_line_len, rl.cursor_pos);
        redraw_from_cursor(false, 0);
    } else if (n > 0 && completion != nullptr && insert_bytes(cursor, completion, (size_t)n)) {
        redraw_from_cursor(false, (size_t)n);
    }
}

static void push_history_n(const char *text, size_t len) {
    const char **hist = QN_STATE_VM(readline_hist);
    if (len == 0 || (hist[0] != nullptr && strlen(hist[0]) == len && memcmp(hist[0], text, len) == 0)) {
        return;
    }
    char *copy = m_new_maybe(char, len + 1);
    if (copy == nullptr) {
        return;
    }
    memcpy(copy, text, len);
    copy[len] = '\0';
    memmove(hist + 1, hist, (QN_READLINE_HIST_SIZE - 1) * sizeof hist[0]);
    hist[0] = copy;
}

void readline_push_history(const char *line) {
    push_history_n(line, strlen(line));
}

// Returns the result for the caller, -1 to go on. Sets *keep_indent when the byte was the one
// answered right after an auto-indent.
static int process_plain(byte b, bool *keep_indent) {
    vstr_t *line = rl.line;
    bool empty = line->len == rl.orig_line_len;
    if (b >= CHAR_CTRL_A && b <= CHAR_CTRL_E && empty) {
        return b;
    }
    if ((b == '\t' || b == ' ') && (rl.auto_indent_state & AUTO_INDENT_JUST_ADDED)) {
        // Indented text arriving right after an auto-indent (a paste): let its own indentation count.
        rl.auto_indent_state = 0;
        *keep_indent = true;
        if (b == ' ' && rl.cursor_pos == line->len) {
            size_t n = line->len - rl.orig_line_len < 3 ? line->len - rl.orig_line_len : 3;
            vstr_cut_tail_bytes(line, n);
            move_back(n);
            rl.cursor_pos -= n;
        }
        return -1;
    }
    switch (b) {
        case CHAR_CTRL_A:
            key_home();
            return -1;
        case CHAR_CTRL_C:
            return CHAR_CTRL_C;
        case CHAR_CTRL_E:
            key_end();
            return -1;
        case '\r':
        case '\n':
            if (rl.last_nl != 0 && (char)b != rl.last_nl) {
                rl.last_nl = 0;  // the second half of CR LF or LF CR
                return -1;
            }
            rl.last_nl = (char)b;
            qn_hal_stdout_tx_str("\r\n");
            push_history_n(line->buf + rl.orig_line_len, line->len - rl.orig_line_len);
            return 0;
        case CHAR_CTRL_L:
            qn_hal_stdout_tx_str("\x1b[;H\x1b[2J");
            qn_hal_stdout_tx_str(rl.prompt);
            print_range(rl.orig_line_len, rl.cursor_pos);
            redraw_from_cursor(false, 0);
            return -1;
        case CHAR_ESC:
            rl.escape_seq = ESEQ_ESC;
            return -1;
        case CHAR_BS:
        case CHAR_DEL:
            key_backspace();
            return -1;
        case '\t':
            tab();
            return -1;
        default:
            if (b >= 32) {
                insert_printable(b);
            }
            return -1;
    }
}

static void process_escape(byte b) {
    int state = rl.escape_seq;
    rl.escape_seq = ESEQ_NONE;
    if (state == ESEQ_ESC) {
        rl.escape_seq = b == '[' ? ESEQ_ESC_BRACKET : b == 'O' ? ESEQ_ESC_O : ESEQ_NONE;
    } else if (state == ESEQ_ESC_BRACKET) {
        if (b >= '0' && b <= '9') {
            rl.escape_seq_buf[0] = (char)b;
            rl.escape_seq = ESEQ_ESC_BRACKET_DIGIT;
            return;
        }
        switch (b) {
            case 'A': key_up(); break;
            case 'B': key_down(); break;
            case 'C': key_right(); break;
            case 'D': key_left(); break;
            case 'F': key_end(); break;
            case 'H': key_home(); break;
            default: break;
        }
    } else if (state == ESEQ_ESC_BRACKET_DIGIT) {
        if (b == '~') {
            switch (rl.escape_seq_buf[0]) {
                case '1':
                case '7': key_home(); break;
                case '3': key_delete(); break;
                case '4':
                case '8': key_end(); break;
                default: break;
            }
        }
    } else if (state == ESEQ_ESC_O) {
        if (b == 'F') {
            key_end();
        } else if (b == 'H') {
            key_home();
        }
    }
}

int readline_process_char(int c) {
    byte b = (byte)c;
    // A character left incomplete is taken as it stands once anything else arrives.
    if (rl.utf8_cont_expected != 0 && !(rl.escape_seq == ESEQ_NONE && is_cont(b))) {
        finish_pending_char();
    }
    if (b != '\r' && b != '\n') {
        rl.last_nl = 0;
    }
    bool keep_indent = false;
    int result = -1;
    if (rl.escape_seq == ESEQ_NONE) {
        result = process_plain(b, &keep_indent);
    } else {
        process_escape(b);
    }
    if (!keep_indent) {
        rl.auto_indent_state &= (uint8_t)~AUTO_INDENT_JUST_ADDED;
    }
    return result;
}

static bool only_spaces(size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
        if (at(i) != ' ') {
            return false;
        }
    }
    return true;
}

static size_t line_start(size_t end) {
    while (end > 0 && at(end - 1) != '\n') {
        end--;
    }
    return end;
}

// After a line of a statement: indent as the previous line was, one step more after a colon; two
// blank lines in a row mean the statement is being ended, so no indent then.
static void auto_indent(void) {
    vstr_t *line = rl.line;
    size_t len = line->len;
    if (!(rl.auto_indent_state & AUTO_INDENT_ENABLED) || len < 2 || at(len - 1) != '\n') {
        return;
    }
    size_t prev_end = len - 1;
    size_t prev_start = line_start(prev_end);
    if (prev_start > 0 && only_spaces(prev_start, prev_end)) {
        size_t before_end = prev_start - 1;
        if (only_spaces(line_start(before_end), before_end)) {
            return;
        }
    }
    size_t spaces = 0;
    while (prev_start + spaces < prev_end && at(prev_start + spaces) == ' ') {
        spaces++;
    }
    size_t steps = spaces / INDENT_STEP + (at(len - 2) == ':' ? 1 : 0);
    for (size_t i = 0; i < steps; i++) {
        if (!insert_bytes(line->len, "    ", INDENT_STEP)) {
            return;
        }
        qn_hal_stdout_tx_str("    ");
        rl.cursor_pos += INDENT_STEP;
        rl.auto_indent_state |= AUTO_INDENT_JUST_ADDED;
    }
}

void readline_init0(void) {
    memset(QN_STATE_VM(readline_hist), 0, sizeof(QN_STATE_VM(readline_hist)));
}

void readline_init(vstr_t *line, const char *prompt) {
    rl.line = line;
    rl.orig_line_len = line->len;
    rl.cursor_pos = line->len;
    rl.escape_seq = ESEQ_NONE;
    rl.escape_seq_buf[0] = 0;
    rl.hist_cur = -1;
    rl.utf8_cont_chars = 0;
    rl.utf8_cont_expected = 0;
    rl.prompt = prompt;
    qn_hal_stdout_tx_str(prompt);
    if (line->len == 0) {
        rl.auto_indent_state = AUTO_INDENT_ENABLED;
    }
    auto_indent();
}

int readline(vstr_t *line, const char *prompt) {
    readline_init(line, prompt);
    for (;;) {
        int r = readline_process_char(qn_hal_stdin_rx_chr());
        if (r >= 0) {
            return r;
        }
    }
}
