// nvm.ByteArray: the board's non-volatile byte area as a fixed-length sequence of bytes.
#pragma once
#include "py/obj.h"

typedef struct {
    qn_obj_base_t base;
} nvm_bytearray_obj_t;

extern const qn_obj_type_t nvm_bytearray_type;
extern const nvm_bytearray_obj_t common_hal_mcu_nvm_obj;

uint32_t common_hal_nvm_bytearray_get_length(const nvm_bytearray_obj_t *self);
void common_hal_nvm_bytearray_get_bytes(const nvm_bytearray_obj_t *self, uint32_t start_index, uint32_t len,
                                        uint8_t *values);
// False when the range lies outside the area or the flash refuses; nothing outside the range changes.
bool common_hal_nvm_bytearray_set_bytes(const nvm_bytearray_obj_t *self, uint32_t start_index, const uint8_t *values,
                                        uint32_t len);
