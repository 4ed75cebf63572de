// The SCSI block commands a mass-storage logical unit answers, over an RTOS disk. A command is started
// from its command block, its data moved in pieces at byte offsets, and its status taken at the end.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include "platform/disk_access.h"

#define SCSI_SECTOR_SIZE 512
#define SCSI_STATUS_GOOD 0
#define SCSI_STATUS_CHECK_CONDITION 1

typedef enum { SCSI_DATA_NONE, SCSI_DATA_IN, SCSI_DATA_OUT } scsi_direction_t;

typedef struct {
    struct disk_info *disk;  // NULL: not registered (no medium)
    const char *vendor, *product, *revision;
    uint8_t sense_key, asc, ascq;  // the last error, reported and cleared by REQUEST SENSE
    // The command under way.
    uint8_t opcode;
    scsi_direction_t direction;
    uint32_t length;  // bytes the command moves
    uint32_t lba;
    bool failed;
    uint8_t reply[64];  // the data of a command that is not a READ
    uint8_t sector[SCSI_SECTOR_SIZE];  // a sector read or written in pieces
    uint32_t sector_loaded;  // which sector[] holds + 1, 0 for none
} scsi_lun_t;

// Starts a command; direction and length tell what data it moves (errors move none).
void scsi_start(scsi_lun_t *lun, const uint8_t *cb, uint8_t cb_len);
// Data for the host: len bytes from offset within the command's data (offset + len <= length).
void scsi_data_in(scsi_lun_t *lun, uint32_t offset, uint8_t *buf, uint32_t len);
// Data from the host, in order.
void scsi_data_out(scsi_lun_t *lun, uint32_t offset, const uint8_t *buf, uint32_t len);
// The command's status once its data has moved.
int scsi_finish(scsi_lun_t *lun);
// Records an error sense for the command (also used by the transport for a logical unit it lacks).
void scsi_fail(scsi_lun_t *lun, uint8_t key, uint8_t asc, uint8_t ascq);
