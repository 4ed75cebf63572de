// The supervisor module's services: the next-code request on the outer heap (header, file name and
// directory in one block), a copy of the traceback text, the tick counter and typed settings.
#include "shared-module/supervisor/__init__.h"
#include <string.h>
#include "supervisor/shared/prev_traceback.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/tick.h"

#define TICKS_MS_MASK (0x1fffffffu)
#define TICKS_MS_OFFSET (65536u)

void common_hal_supervisor_reload(void) {
    reload_initiate(RUN_REASON_SUPERVISOR_RELOAD);
}

void common_hal_supervisor_set_next_code_file(const char *filename, const char *working_directory, uint8_t options) {
    port_free(next_code_configuration);
    next_code_configuration = nullptr;
    if (options == 0 && filename[0] == '\0') {
        return;
    }
    size_t name_len = strlen(filename) + 1;
    size_t dir_len = working_directory != nullptr ? strlen(working_directory) + 1 : 0;
    char *block = (char *)port_malloc(sizeof(supervisor_next_code_info_t) + name_len + dir_len, false);
    if (block == nullptr) {
        qn_raise_type(&qn_type_MemoryError);
    }
    supervisor_next_code_info_t *info = (supervisor_next_code_info_t *)block;
    char *name = block + sizeof *info;
    memcpy(name, filename, name_len);
    info->filename = name;
    info->working_directory = nullptr;
    if (working_directory != nullptr) {
        memcpy(name + name_len, working_directory, dir_len);
        info->working_directory = name + name_len;
    }
    info->options = options | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    next_code_configuration = info;
}

// A copy, not a str over the recorded text: that text is freed when the next traceback is recorded, which
// may print an exception holding this very string.
qn_obj_t common_hal_supervisor_get_previous_traceback(void) {
    const char *text = supervisor_prev_traceback();
    if (text == nullptr || text[0] == '\0') {
        return qn_const_none;
    }
    return qn_obj_new_str(text, strlen(text));
}

qn_obj_t common_hal_supervisor_ticks_ms(void) {
    uint32_t ticks = (uint32_t)(supervisor_ticks_ms64() - TICKS_MS_OFFSET) & TICKS_MS_MASK;
    return QN_OBJ_NEW_SMALL_INT(ticks);
}

qn_obj_t common_hal_supervisor_get_setting(const char *key, qn_obj_t default_value) {
    qn_obj_t value = QN_OBJ_NULL;
    settings_err_t err = settings_get_obj(key, &value);
    if (err == SETTINGS_OK) {
        return value;
    }
    if (err == SETTINGS_ERR_OPEN || err == SETTINGS_ERR_NOT_FOUND) {
        return default_value;
    }
    qn_raise_ValueError_varg(QN_ERROR_TEXT("Invalid %q"), (qstr)QN_QSTR_value);
}
