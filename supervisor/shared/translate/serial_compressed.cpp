// Console output of a message text; relies on the interpreter's standard printer (py/qnprint.h).
#include "supervisor/shared/translate/translate.h"
#include "py/qnprint.h"

void serial_write_compressed(qn_rom_error_text_t text) {
    qn_printf(&qn_plat_print, "%S", text);
}
