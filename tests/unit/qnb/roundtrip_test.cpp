// Every Python test script of the project, compiled as the board compiles it, written as a .qnb image and
// loaded back: the loader's verifier accepts it and the loaded code disassembles exactly as the compile.
#include <dirent.h>
#include <stdio.h>
#include <algorithm>
#include <vector>
#include "qnb_fixture.h"

namespace {

void find_scripts(const std::string &dir, std::vector<std::string> *out) {
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name[0] == '.') {
            continue;
        }
        std::string path = dir + "/" + name;
        if (e->d_type == DT_DIR) {
            find_scripts(path, out);
        } else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".py") == 0) {
            out->push_back(path);
        }
    }
    closedir(d);
    std::sort(out->begin(), out->end());
}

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
    ASSERT_GT(scripts.size(), 50u);
    for (const std::string &path : scripts) {
        std::string src = read_text(path);
        std::string compiled;
        std::string loaded;
        qn_obj_t exc = catch_raise([&] {
            qn_compiled_module_t cm = compile(src, "script.py");
            compiled = disassembly(cm);
            loaded = disassembly(load(image_of(cm)));
        });
        EXPECT_EQ(raised(exc), "") << path;
        EXPECT_TRUE(loaded == compiled) << path;
        gc_collect();
    }
}
