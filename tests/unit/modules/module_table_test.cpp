// Module objects and the built-in module tables: table order, lookups, attribute access through the
// globals, the mutable attributes of constant modules, printing and help("modules").
#include <algorithm>
#include <string>
#include <vector>
#include "tests/unit/modules/modules_fixture.h"

// The product's full table order; the firmware lists the modules it has, in this order.
static const char *const builtin_order[] = {
    "halvern_bus_device", "halvern_bus_device.i2c_device", "halvern_bus_device.spi_device", "aesio", "bitmapfilter",
    "bitmaptools", "board", "builtins", "busdisplay", "busio", "digitalio", "displayio", "epaperdisplay", "fontio",
    "fourwire", "framebufferio", "gc", "getpass", "gifio", "hashlib", "i2cdisplaybus", "ipaddress", "jpegio",
    "lvfontio", "math", "microcontroller", "quenlo", "msgpack", "nvm", "os", "rainbowio", "random", "rotaryio",
    "sdcardio", "sharpdisplay", "socketpool", "ssl", "storage", "struct", "supervisor", "sys", "terminalio",
    "tilepalettemapper", "time", "traceback", "ulab", "ulab.numpy", "ulab.numpy.fft", "ulab.numpy.linalg",
    "ulab.scipy", "ulab.scipy.linalg", "ulab.scipy.optimize", "ulab.scipy.signal", "ulab.scipy.special",
    "ulab.utils", "usb_cdc", "usb_hid", "vectorio", "warnings", "wifi", "zlib", "_asyncio", "__future__",
    "__main__"};

// The table lists the modules it has in the product's order: its names are a subsequence of order.
static void expect_in_order(const qn_map_t *table, const char *const *order, size_t n_order) {
    // Index of the first name in order not yet passed. It never moves back, which is what enforces
    // the order: after board matches at index 6, busio skips builtins and busdisplay and matches
    // at 9.
    size_t next = 0;
    for (size_t i = 0; i < table->used; i++) {
        // PRINT_STR gives the bare name; a repr would add quotes and match nothing in order.
        std::string name = text_of(table->table[i].key, PRINT_STR);
        while (next < n_order && name != order[next]) {
            next++;
        }
        // A name that is not found leaves next at the end, so the names after it fail too; the
        // first one reported is the culprit.
        EXPECT_LT(next, n_order) << name << " is out of order or unknown";
        // Stepping past the match makes a duplicate in the table fail.
        next++;
    }
}

TEST_F(ModulesTest, BuiltinTableHoldsTheModulesInTableOrder) {
    expect_in_order(&qn_builtin_module_map, builtin_order, sizeof(builtin_order) / sizeof(builtin_order[0]));
    static const char *const extensible_order[] = {"array", "binascii", "collections", "errno",
                                                   "io",    "json",     "re",          "select"};
    // The 8 is the length of extensible_order and has to change with it.
    expect_in_order(&qn_builtin_extensible_module_map, extensible_order, 8);
    // The order check accepts a table with names left out, even an empty one, so the modules that
    // must be present are looked up one by one.
    for (const char *core : {"builtins", "gc", "os", "storage", "sys", "time", "__future__", "__main__"}) {
        EXPECT_NE(qn_module_get_builtin(qstr_from_str(core), false), QN_NULL_OBJ) << core;
    }
    for (size_t i = 0; i < qn_builtin_module_map.used; i++) {
        qn_map_elem_t *e = &qn_builtin_module_map.table[i];
        // Has to stop the test on failure, because the next statement reads the value as a module.
        ASSERT_TRUE(qn_obj_is_type(e->value, &qn_type_module));
        qn_map_elem_t *name = qn_map_lookup(&qn_obj_module_get_globals(e->value)->map,
                                            QN_OBJ_NEW_QSTR(QN_QSTR___name__), QN_MAP_LOOKUP);
        ASSERT_NE(name, nullptr);
        // A module's own __name__ must agree with the key it is registered under.
        EXPECT_EQ(text_of(name->value, PRINT_STR), text_of(e->key, PRINT_STR));
    }
    // usys is not in the order list, so it cannot be a table entry; the lookup still resolves it
    // to the very object of sys. With the second argument true the same name finds nothing.
    EXPECT_EQ(qn_module_get_builtin(qstr_from_str("usys"), false), QN_OBJ_FROM_PTR(&qn_module_sys));
    EXPECT_EQ(qn_module_get_builtin(qstr_from_str("usys"), true), QN_NULL_OBJ);
    EXPECT_EQ(qn_module_get_builtin(qstr_from_str("nosuch"), false), QN_NULL_OBJ);
}

TEST_F(ModulesTest, AttributesOfConstantModules) {
    // The imports stay in the globals for the whole test, so the rows below can use the names
    // directly.
    exec("import sys, usys, builtins, quenlo, __future__, gc, time");
    // sys.maxsize + 1 must give 2147483648 and not wrap to a negative number. The last row expects
    // an exception, which value_of returns as text like any other result.
    const EvalCase cases[] = {
        {"usys is sys", "True"},
        {"repr(sys)", "\"<module 'sys'>\""},
        {"sys.__name__, builtins.__name__, quenlo.__name__", "('sys', 'builtins', 'quenlo')"},
        {"quenlo.const(42), __future__.annotations", "(42, True)"},
        {"sys.__dict__['platform'], sys.byteorder", "('Zephyr', 'little')"},
        {"sys.version", "'3.4.0; Korvane 11.0.0-alpha.1 on 2026-09-24'"},
        {"sys.version_info, sys.version_info[0]", "((3, 4, 0), 3)"},
        {"sys.implementation.name, sys.implementation.version, sys.implementation._qnb",
         "('korvane', (11, 0, 0, ''), 774)"},
        {"sys.implementation._machine", "'Raspberry Pi Pico 2 with rp2350a'"},
        {"sys.modules is sys.modules, type(sys.modules) is dict", "(True, True)"},
        {"sys.argv", "[]"},
        {"sys.maxsize, sys.maxsize + 1, sys.maxsize == 2**31 - 1, type(sys.maxsize)",
         "(2147483647, 2147483648, True, <class 'int'>)"},
        {"sys.path", "['']"},
        {"builtins.len is len", "True"},
        {"gc.collect() is None, time.__name__", "(True, 'time')"},
        {"sys.nosuch", "AttributeError: 'module' object has no attribute 'nosuch'"},
    };
    for (const EvalCase &c : cases) {
        EXPECT_EQ(value_of(c.src), c.expected) << c.src;
    }
}

TEST_F(ModulesTest, StoresOnModules) {
    exec("import sys, gc, builtins, __main__");
    // sys takes path only; other constant modules refuse every store and delete.
    EXPECT_EQ(raised_by("sys.path = ['/lib']"), "");
    // Reads the attribute back, since a store that was silently dropped would also raise nothing.
    EXPECT_EQ(value_of("sys.path"), "['/lib']");
    EXPECT_EQ(raised_by("sys.platform = 'x'"), "AttributeError: can't set attribute 'platform'");
    EXPECT_EQ(raised_by("gc.x = 1"), "AttributeError: can't set attribute 'x'");
    // A refused delete gives the same message as a refused store.
    EXPECT_EQ(raised_by("del gc.collect"), "AttributeError: can't set attribute 'collect'");
    // builtins redirects into the override dictionary, which name lookup consults first.
    EXPECT_EQ(qn_state_ctx.vm.qn_module_builtins_override_dict, nullptr);
    // The override dictionary pointer is still null before this first store. Afterwards print
    // means len, so print('abcd') evaluates to 4.
    exec("builtins.print = len");
    EXPECT_EQ(value_of("print('abcd')"), "4");
    // Reading through the module must see the override as well, not just the plain name lookup.
    EXPECT_EQ(value_of("builtins.print is len"), "True");
    // Deleting removes the override and the original print shows through again. A second delete
    // finds no override and raises KeyError, so the built-in itself cannot be removed this way.
    exec("del builtins.print");
    EXPECT_EQ(value_of("print is len"), "False");
    EXPECT_EQ(raised_by("del builtins.print"), "KeyError: print");
    // __main__ is constant but its globals are the run's own.
    exec("__main__.answer = 42");
    // The bare name finds the value, which shows that the store on __main__ went into the globals
    // the program runs in.
    EXPECT_EQ(value_of("answer"), "42");
    exec("del __main__.answer");
    EXPECT_EQ(value_of("answer"), "NameError: name 'answer' isn't defined");
}

TEST_F(ModulesTest, SysExitAndPrintException) {
    EXPECT_EQ(raised_by("import sys\nsys.exit()"), "SystemExit: ");
    EXPECT_EQ(raised_by("import sys\nsys.exit(3)"), "SystemExit: 3");
    exec("import sys\ntry:\n    1 // 0\nexcept ZeroDivisionError as e:\n    sys.print_exception(e)");
    std::string out = take_output();
    // Searches for the type and message instead of comparing the full output, so a traceback
    // printed around them does not matter.
    EXPECT_NE(out.find("ZeroDivisionError: division by zero"), std::string::npos) << out;
}

// help("modules"): the names of both tables, sorted, in four columns filled column by column; each name but a
// row's last is padded with spaces to 18 characters.
TEST_F(ModulesTest, HelpModulesListsSortedNamesInFourColumns) {
    std::vector<std::string> names;
    for (const qn_map_t *table : {&qn_builtin_module_map, &qn_builtin_extensible_module_map}) {
        for (size_t i = 0; i < table->used; i++) {
            names.push_back(text_of(table->table[i].key, PRINT_STR));
        }
    }
    // Sorts by byte value, so names with a leading underscore come before the lowercase ones:
    // __future__, __main__, _asyncio, then aesio.
    std::sort(names.begin(), names.end());
    // Rounds up so that a partly filled last column still fits. Ten names give (10 + 3) / 4 = 3
    // rows, and row 0 takes the names at 0, 3, 6 and 9.
    size_t rows = (names.size() + 3) / 4;
    std::string expected;
    for (size_t r = 0; r < rows; r++) {
        for (size_t c = 0; c < 4 && r + c * rows < names.size(); c++) {
            const std::string &name = names[r + c * rows];
            // A row also ends early when the next column has no name for it: with ten names in 3
            // rows, row 1 stops at index 7, because 1 + 3 * 3 = 10 is past the end.
            bool last = c == 3 || r + (c + 1) * rows >= names.size();
            // The cast to int matters, since an unsigned subtraction would wrap for a name over 18
            // characters. "math" gets 14 spaces; a name of exactly 18 gets 18 more, so two names
            // never touch; one of 29 gives -11, then 7, and ends at column 36.
            int pad = 18 - (int)name.size();  // a long name takes the next column stop
            while (pad <= 0) {
                pad += 18;
            }
            expected += last ? name : name + std::string((size_t)pad, ' ');
        }
        expected += "\n";
    }
    exec("help('modules')");
    // The rows end in a bare line feed, while the closing line ends in \r\n.
    EXPECT_EQ(take_output(), expected + "Plus any modules on the filesystem\r\n");
    // Checks the expected text itself: 8 letters and 10 spaces make 18, so the padding worked and
    // the comparison above was not between empty lists.
    EXPECT_NE(expected.find("builtins          "), std::string::npos);
}

TEST_F(ModulesTest, HelpDescribesObjects) {
    exec("help()");
    std::string welcome = take_output();
    // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
    // the welcome text may change.
    EXPECT_EQ(welcome.rfind("Welcome to Halvern Korvane 11.0.0-alpha.1!\r\n\r\n", 0), 0u) << welcome;
    EXPECT_NE(welcome.find("help(\"modules\")"), std::string::npos);
    exec("import quenlo\nhelp(quenlo)");
    // The comparison is exact, so a new member in quenlo has to be added here.
    EXPECT_EQ(take_output(), "object <module 'quenlo'> is of type module\r\n"
                             "  __name__ -- quenlo\r\n"
                             "  const -- <function>\r\n");
}
