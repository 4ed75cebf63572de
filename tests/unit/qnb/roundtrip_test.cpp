// Every Python test script of the project, compiled as the board compiles it, written as a .qnb image and
// loaded back: the loader's verifier accepts it and the loaded code disassembles exactly as the compile.
#include <dirent.h>
#include <stdio.h>
#include <algorithm>
#include <vector>
#include "qnb_fixture.h"

namespace {

// Appends to out without clearing it, so the recursive calls gather into one list. It returns void
// because ASSERT_NE can only leave a void function, and a failed open ends just this call, not the
// test.
void find_scripts(const std::string &dir, std::vector<std::string> *out) {
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // Also drops "." and "..", which would make the recursion revisit the same directories.
        if (name[0] == '.') {
            continue;
        }
        std::string path = dir + "/" + name;
        if (e->d_type == DT_DIR) {
            find_scripts(path, out);
        } else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".py") == 0) {
            // The size test keeps size() - 3 from wrapping below zero; "a.py" has 4 characters and
            // is compared from index 1.
            out->push_back(path);
        }
    }
    closedir(d);
    // readdir gives no fixed order; the outermost call sorts last, over the full paths of the
    // whole tree.
    std::sort(out->begin(), out->end());
}

// Reads in binary, appending by count, so zero bytes survive; a file that does not open yields an
// empty string.
std::string read_text(const std::string &path) {
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    char buf[4096];
    size_t n;
    while (f != nullptr && (n = fread(buf, 1, sizeof(buf), f)) > 0) {
        text.append(buf, n);
    }
    if (f != nullptr) {
        fclose(f);
    }
    return text;
}

}  // namespace

TEST_F(QnbTest, EveryTestScriptLoadsAsItCompiles) {
    std::vector<std::string> scripts;
    find_scripts(KV_PY_SCRIPTS_DIR, &scripts);
    // Without this floor, an empty list would pass the loop below unnoticed.
    ASSERT_GT(scripts.size(), 50u);
    for (const std::string &path : scripts) {
        std::string src = read_text(path);
        std::string compiled;
        std::string loaded;
        // If compile raises, both strings stay empty and compare equal, so the check on exc is
        // what reports it.
        qn_obj_t exc = catch_raise([&] {
            qn_compiled_module_t cm = compile(src, "script.py");
            compiled = disassembly(cm);
            loaded = disassembly(load(image_of(cm)));
        });
        EXPECT_EQ(raised(exc), "") << path;
        // A plain bool keeps a failure to the path instead of printing two whole disassemblies.
        EXPECT_TRUE(loaded == compiled) << path;
        gc_collect();
    }
}

// Jumps and returns through finally and with blocks (run on the way out, nested, overriding the return)
// load and run as their source does.
TEST_F(QnbTest, UnwindingThroughFinallyLoadsAndRuns) {
    // In breaks(), i = 0 continues through both finally blocks, and i = 1 breaks through the outer
    // one alone, returning 1.
    const char *src =
    "log = []\n"
    "def breaks():\n"
    "    for i in range(3):\n"
    "        try:\n"
    "            if i == 1:\n"
    "                break\n"
    "            try:\n"
    "                continue\n"
    "            finally:\n"
    "                log.append(('inner', i))\n"
    "        finally:\n"
    "            log.append(('outer', i))\n"
    "    return i\n"
    "def returns(x):\n"
    "    try:\n"
    "        try:\n"
    "            return x\n"
    "        finally:\n"
    "            log.append('f1')\n"
    "            for j in range(2):\n"
    "                try:\n"
    "                    if j:\n"
    "                        break\n"
    "                finally:\n"
    "                    log.append(('nested', j))\n"
    "    finally:\n"
    "        log.append('f2')\n"
    "def overrides():\n"
    "    try:\n"
    "        return 1\n"
    "    finally:\n"
    "        return 2\n"
    "class CM:\n"
    "    def __enter__(self):\n"
    "        return self\n"
    "    def __exit__(self, *a):\n"
    "        log.append(('exit', a[0] is None))\n"
    "        return True\n"
    "def withs():\n"
    "    for k in range(3):\n"
    "        with CM():\n"
    "            if k == 0:\n"
    "                continue\n"
    "            if k == 1:\n"
    "                raise ValueError\n"
    "            return k\n"
    "def excepts():\n"
    "    for k in range(3):\n"
    "        try:\n"
    "            raise KeyError(k)\n"
    "        except KeyError as e:\n"
    "            if k == 1:\n"
    "                break\n"
    "            continue\n"
    "        finally:\n"
    "            log.append(('ef', k))\n"
    "    return k\n"
    "result = (breaks(), returns(5), overrides(), withs(), excepts(), log)\n";
    // The module's globals are __main__'s dictionary, so result is there for eval_in_main
    // afterwards.
    EXPECT_EQ(run(load(image_of_source(src))), "");
    // withs() logs True for the continue at k = 0, False for the ValueError at k = 1, which
    // __exit__ swallows, and True for the return of 2.
    EXPECT_EQ(text_of(eval_in_main("result")),
              "(1, 5, 2, 2, 1, [('inner', 0), ('outer', 0), ('outer', 1), 'f1', ('nested', 0), ('nested', 1), 'f2', "
              "('exit', True), ('exit', False), ('exit', True), ('ef', 0), ('ef', 1)])");
}
