// Import from module trees written to a host directory: packages, submodules, relative imports,
// namespace packages, from-import and import-star, failures, search order and the sys.path checks.
#include "tests/unit/modules/modules_fixture.h"

// Imports modules from small trees written to the volume and checks the bound values, the error
// texts and the loaded-modules dictionary. write_file creates the sources and, on its first call
// in a test, makes sys.path hold just tree_root; exec runs statements in __main__, and value_of or
// raised_by then reads the outcome from those same globals. Order matters within a test: a file
// must exist before the import that needs it, and a name already registered is served without a
// new search.
TEST_F(ModulesTest, ImportDottedNameBindsAndRegistersEveryLevel) {
    write_file("a/__init__.py", "level = 'a'\n");
    write_file("a/b.py", "level = 'b'\n");
    exec("import a.b");
    EXPECT_EQ(value_of("a.level, a.b.level, a.b.__name__, a.__name__"), "('a', 'b', 'a.b', 'a')");
    EXPECT_TRUE(loaded("a"));
    EXPECT_TRUE(loaded("a.b"));
    EXPECT_EQ(value_of("a.__path__ == '" + tree_root + "/a'"), "True");
    EXPECT_EQ(value_of("a.b.__file__ == '" + tree_root + "/a/b.py'"), "True");
    // from a import b: the module a.b; a second import returns the registered module.
    exec("from a import b\nimport a.b as again");
    // The plain import statement binds the top package a, while the "as" form binds the leaf.
    // __import__ follows the same split: without a fromlist it returns a, and with the non-empty
    // ['x'] it returns a.b.
    EXPECT_EQ(value_of("b is a.b, again is a.b, __import__('a.b') is a, __import__('a.b', None, None, ['x']) is b"),
              "(True, True, True, True)");
    std::string repr = value_of("repr(a.b)");
    EXPECT_EQ(repr, "\"<module 'a.b' from '" + tree_root + "/a/b.py'>\"");
}

TEST_F(ModulesTest, RelativeImportsInsideAPackage) {
    // All three lines run while p is still being imported, so p must be registered before its body
    // starts. When p.sub.deep climbs back with "..", it meets the unfinished p and the already
    // loaded p.x, which gives 'deep:' + 'x'.
    write_file("p/__init__.py", "from . import x\nfrom .m import *\nfrom .sub.deep import name as deep_name\n");
    write_file("p/x.py", "value = 'x'\n");
    write_file("p/m.py", "public = 1\n_private = 2\n");
    write_file("p/sub/__init__.py", "");
    write_file("p/sub/deep.py", "from .. import x\nfrom ..x import value\nname = 'deep:' + value\n");
    exec("import p");
    EXPECT_EQ(value_of("p.x.value, p.public, hasattr(p, '_private'), p.deep_name"), "('x', 1, False, 'deep:x')");
    EXPECT_TRUE(loaded("p.sub.deep"));
    // __all__ decides what * takes, underscores included.
    write_file("q.py", "__all__ = ['_shown']\n_shown = 1\nhidden = 2\n");
    // The star import runs in __main__, so the bare names looked up below show exactly which of
    // q's names were copied.
    exec("from q import *");
    EXPECT_EQ(value_of("_shown"), "1");
    EXPECT_EQ(value_of("hidden"), "NameError: name 'hidden' isn't defined");
}

TEST_F(ModulesTest, RelativeImportErrors) {
    // top.py sits directly in a sys.path directory and has no parent package, so even one dot has
    // nothing to refer to. The error comes from the running body, and the entry made for top has
    // to be removed again.
    write_file("top.py", "from . import x\n");
    EXPECT_EQ(raised_by("import top"), "ImportError: can't perform relative import");
    EXPECT_FALSE(loaded("top"));
    write_file("r/__init__.py", "");
    // Inside r.deeper one dot means r itself, so three dots ask for two levels above a top-level
    // package.
    write_file("r/deeper.py", "from ... import y\n");
    EXPECT_EQ(raised_by("import r.deeper"), "ImportError: can't perform relative import");
    // A relative level makes __import__ look at the globals argument: a list is refused by type,
    // and an empty dictionary fails on the missing __name__. For dotted names the message gives
    // the level that was not found: 'nosuch' when the first part fails, 'r.nosuch' when r was
    // found but its child wasn't. An expected text ending in "ValueError: " means the exception
    // has no message.
    const EvalCase cases[] = {
        {"__import__('x', None, None, None, -1)", "ValueError: "},
        {"__import__('')", "ValueError: "},
        {"__import__('x', [], None, None, 1)", "TypeError: "},
        {"__import__('x', {}, None, None, 1)", "KeyError: __name__"},
        {"__import__(5)", "TypeError: can't convert int to str"},
        {"__import__('nosuch.thing')", "ImportError: no module named 'nosuch'"},
        {"__import__('sys.nosuch')", "ImportError: no module named 'sys.nosuch'"},
        {"__import__('r.nosuch')", "ImportError: no module named 'r.nosuch'"},
    };
    for (const EvalCase &c : cases) {
        EXPECT_EQ(value_of(c.src), c.expected) << c.src;
    }
    // Whatever a program puts in sys.modules is returned as is, but has no submodules.
    exec("import sys\nsys.modules['fake'] = 5");
    EXPECT_EQ(value_of("__import__('fake'), __import__('fake', None, None, ('x',))"), "(5, 5)");
    EXPECT_EQ(raised_by("import fake.sub"), "ImportError: no module named 'fake.sub'");
    EXPECT_EQ(raised_by("from fake import sub"), "ImportError: can't import name sub");
    // r is a package, so a missing attribute is tried as the submodule r.nothing_here and the
    // error names that. sys has no submodules to try, hence the different text for it.
    EXPECT_EQ(raised_by("from r import nothing_here"), "ImportError: no module named 'r.nothing_here'");
    EXPECT_EQ(raised_by("from sys import nothing_here"), "ImportError: can't import name nothing_here");
}

TEST_F(ModulesTest, NamespacePackagesAndWhatWinsInADirectory) {
    make_dir("ns");
    write_file("ns/leaf.py", "v = 1\n");
    exec("import ns.leaf");
    EXPECT_EQ(value_of("ns.leaf.v, hasattr(ns, '__file__'), ns.__path__ == '" + tree_root + "/ns'"),
              "(1, False, True)");
    // A bare directory loses to a module file of the same name; a package with __init__ wins.
    make_dir("both");
    write_file("both.py", "kind = 'file'\n");
    write_file("pkg/__init__.py", "kind = 'package'\n");
    write_file("pkg.py", "kind = 'file'\n");
    EXPECT_EQ(value_of("__import__('both').kind, __import__('pkg').kind"), "('file', 'package')");
    // A compiled file next to the source never hides it.
    write_file("mod.py", "kind = 'source'\n");
    write_file("mod.qnb", "not bytecode");
    EXPECT_EQ(value_of("__import__('mod').kind"), "'source'");
    write_file("only.qnb", "not bytecode");
    EXPECT_EQ(value_of("__import__('only')"), "ValueError: incompatible .qnb file");
    EXPECT_FALSE(loaded("only"));
}

// .qnb files as modules and package __init__s: their code runs in their own globals, a failure leaves no
// entry and gives the importer its namespace back. The images are hand-made: strings fx.py, <module>, x.
TEST_F(ModulesTest, CompiledModulesImportLikeSource) {
    auto image = [](std::initializer_list<int> code) {
        const std::initializer_list<int> tables = {'K', 6, 3, 31, 3, 0, 10, 'f', 'x', '.', 'p', 'y', 0, 0x0f, 2, 'x', 0};
        std::string s;
        for (int b : tables) {
            s.push_back((char)b);
        }
        s.push_back((char)(code.size() << 3));
        for (int b : code) {
            s.push_back((char)b);
        }
        return s;
    };
    const std::string x_is_47 = image({0x00, 0x02, 1, 0xaf, 0x16, 2, 0x51, 0x63});  // x = 47
    write_file("cm.qnb", x_is_47);
    write_file("cpkg/__init__.qnb", x_is_47);
    write_file("cfail.qnb", image({0x00, 0x02, 1, 0x11, 2, 0x63}));  // return x, never assigned
    write_file("ccut.qnb", x_is_47.substr(0, 20));
    EXPECT_EQ(value_of("__import__('cm').x, __import__('cpkg').x, 'x' in globals()"), "(47, 47, False)");
    EXPECT_EQ(value_of("__import__('cm').__file__ == '" + tree_root + "/cm.qnb'"), "True");
    EXPECT_EQ(raised_by("import cfail"), "NameError: name 'x' isn't defined");
    EXPECT_FALSE(loaded("cfail"));
    EXPECT_EQ(value_of("__name__, globals() is __import__('__main__').__dict__"), "('__main__', True)");
    EXPECT_EQ(raised_by("import ccut"), "ValueError: truncated .qnb file");
    EXPECT_FALSE(loaded("ccut"));
}

TEST_F(ModulesTest, FailedImportLeavesNoEntryAndRetries) {
    write_file("bad.py", "partial = 1\nraise ValueError('boom')\n");
    write_file("syntax.py", "def (\n");
    write_file("pkgfail/__init__.py", "");
    write_file("pkgfail/inner.py", "1 / 0\n");
    EXPECT_EQ(raised_by("import bad"), "ValueError: boom");
    EXPECT_FALSE(loaded("bad"));
    EXPECT_EQ(raised_by("import syntax"), "SyntaxError: invalid syntax");
    EXPECT_FALSE(loaded("syntax"));
    EXPECT_EQ(raised_by("import pkgfail.inner"), "ZeroDivisionError: division by zero");
    // The parent finished its own import before inner.py ran, so it stays registered; just the
    // child's entry goes, and the child is never bound as an attribute of the parent.
    EXPECT_TRUE(loaded("pkgfail"));
    EXPECT_FALSE(loaded("pkgfail.inner"));
    EXPECT_EQ(value_of("hasattr(__import__('pkgfail'), 'inner')"), "False");
    // Fixed on disk, the next import starts afresh.
    write_file("bad.py", "partial = 2\n");
    EXPECT_EQ(value_of("__import__('bad').partial"), "2");
}

TEST_F(ModulesTest, CircularImportSeesThePartlyInitialisedModule) {
    // ca sets first = 1 and then imports cb; cb's "import ca" gets the registered, half-run ca and
    // copies first into seen, so last becomes 1. If ca were registered after its body, the two
    // files would keep importing each other.
    write_file("ca.py", "first = 1\nimport cb\nlast = cb.seen\n");
    write_file("cb.py", "import ca\nseen = ca.first\n");
    EXPECT_EQ(value_of("__import__('ca').last"), "1");
}

TEST_F(ModulesTest, SearchOrderBetweenFilesAndBuiltins) {
    // Non-overridable built-ins win over a file of the same name; a json.py (a file may replace the
    // extensible built-ins) is loaded from the file.
    write_file("time.py", "fake = True\n");
    write_file("sys.py", "fake = True\n");
    write_file("json.py", "from_file = True\n");
    EXPECT_EQ(value_of("hasattr(__import__('time'), 'fake'), hasattr(__import__('sys'), 'fake')"),
              "(False, False)");
    EXPECT_EQ(value_of("__import__('json').from_file"), "True");
    // time was served from the built-in table without an entry in the loaded-modules dictionary,
    // so a false loaded() does not mean that a built-in is unavailable.
    EXPECT_FALSE(loaded("time"));
    // The first path entry holding the name wins; '' means the current directory.
    write_file("second/dup.py", "where = 'second'\n");
    write_file("first/dup.py", "where = 'first'\n");
    // Replaces the one-entry list that write_file installed. The directory /nowhere doesn't exist
    // and has to be passed over without an error.
    set_path({tree_root + "/nowhere", tree_root + "/first", tree_root + "/second"});
    EXPECT_EQ(value_of("__import__('dup').where"), "'first'");
    // sys.path may be replaced from Python.
    exec(("import sys\nsys.path = ['" + tree_root + "/second']").c_str());
    EXPECT_EQ(value_of("__import__('dup').where"), "'first'");  // already loaded
    exec("del sys.modules['dup']");
    EXPECT_EQ(value_of("__import__('dup').where"), "'second'");
}

TEST_F(ModulesTest, EmptySysPathFindsOnlyBuiltins) {
    write_file("filemod.py", "x = 1\n");
    exec("import filemod, sys\nsys.path = []");
    EXPECT_EQ(raised_by("import filemod"), "ImportError: no module named 'filemod'");
    // gc comes from the built-in table and needs no search path; the empty text means that nothing
    // was raised.
    EXPECT_EQ(raised_by("import gc"), "");
}

TEST_F(ModulesTest, SysPathThatIsNotAListIsATypeError) {
    write_file("loaded_before.py", "x = 1\n");
    exec("import sys, loaded_before");
    // Deleted, or replaced by another type: the search refuses it cleanly, built-ins and modules
    // already loaded are still found.
    for (const char *change : {"del sys.path", "sys.path = None", "sys.path = 5", "sys.path = ('/lib',)"}) {
        exec(change);
        EXPECT_EQ(raised_by("import not_loaded_anywhere"), "TypeError: sys.path must be a list") << change;
        EXPECT_EQ(raised_by("import gc, loaded_before"), "") << change;
        // The missing parent package is reported before sys.path is looked at, so the unusable
        // path doesn't change this error.
        EXPECT_EQ(raised_by("from . import x"), "ImportError: can't perform relative import") << change;
    }
    // The type check covers the list itself, not its entries: items that aren't strings end in the
    // ordinary "no module named" error.
    exec("sys.path = [5, None]");
    EXPECT_EQ(raised_by("import not_loaded_anywhere"), "ImportError: no module named 'not_loaded_anywhere'");
}

TEST_F(ModulesTest, OverlongPathsAreRuntimeErrors) {
    // "/tmp/" plus 90 letters is 95 characters, and "/abcdef" brings the candidate to 102, which
    // is refused instead of being cut short. With the empty entry below, the same name stays short
    // and is simply not found.
    std::string long_dir(90, 'd');
    set_path({"/tmp/" + long_dir});
    EXPECT_EQ(raised_by("import abcdef"), "RuntimeError: ");
    set_path({""});
    EXPECT_EQ(raised_by("import abcdef"), "ImportError: no module named 'abcdef'");
}

TEST_F(ModulesTest, ModuleAttributeHooksAndStores) {
    write_file("lazy.py", "def __getattr__(name):\n    return 'made:' + name\nplain = 1\n");
    exec("import lazy");
    // The module's __getattr__ is asked for names missing from its globals, so plain gives 1 and
    // not 'made:plain'.
    EXPECT_EQ(value_of("lazy.plain, lazy.other, getattr(lazy, 'x')"), "(1, 'made:other', 'made:x')");
    exec("lazy.added = 5");
    EXPECT_EQ(value_of("lazy.added, lazy.__dict__['added']"), "(5, 5)");
    exec("del lazy.added");
    // Deletion works on the module's globals and doesn't consult __getattr__, so a second delete
    // fails although reading lazy.added would succeed again.
    EXPECT_EQ(raised_by("del lazy.added"), "KeyError: added");
}

TEST_F(ModulesTest, BuiltinsImportOverride) {
    write_file("target.py", "x = 1\n");
    // builtins_default must take the original function before the override is stored; taken
    // afterwards it would be spy itself, calling itself without end. spy is also called for the
    // second statement, although target is loaded by then.
    exec("import builtins\n"
         "seen = []\n"
         "def spy(name, globals=None, locals=None, fromlist=None, level=0):\n"
         "    seen.append((name, fromlist, level))\n"
         "    return builtins_default(name, globals, locals, fromlist, level)\n"
         "builtins_default = __import__\n"
         "builtins.__import__ = spy\n"
         "import target\n"
         "from target import x\n");
    EXPECT_EQ(value_of("seen"), "[('target', None, 0), ('target', ('x',), 0)]");
}
