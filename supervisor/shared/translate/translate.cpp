// Expansion of message texts (plain-text form until the compressed tables are generated).
#include "supervisor/shared/translate/translate.h"
#include <string.h>

uint16_t decompress_length(qn_rom_error_text_t text) {
    return (uint16_t)(strlen((const char *)text) + 1);
}

char *decompress(qn_rom_error_text_t text, char *buffer) {
    memcpy(buffer, text, decompress_length(text));
    return buffer;
}
