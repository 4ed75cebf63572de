// Interned-string tests run over a fresh 8 KiB heap with the interned strings reset.
#pragma once
#include <string>
#include "support/interp_fixture.h"

class QstrTest : public InterpreterTest<8192, TestInit::qstr_only> {
protected:
    static std::string text(qstr q) {
        size_t len;
        const byte *d = qstr_data(q, &len);
        return std::string((const char *)d, len);
    }

    static qstr intern(const std::string &s) { return qstr_from_strn(s.data(), s.size()); }
    static qstr find(const std::string &s) { return qstr_find_strn(s.data(), s.size()); }
};
