# Fuzzing of the USB port's parsing: USB/IP messages, the device stack's requests, the bulk-only transport
# and the SCSI commands (outside input from whatever computer the board is plugged into).
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_target.cmake)
set(KV_USB_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/usb_fuzz.cpp ${CMAKE_SOURCE_DIR}/sim/usbip_session.cpp
    ${CMAKE_SOURCE_DIR}/platform/usb/usb_device.cpp ${CMAKE_SOURCE_DIR}/platform/usb/usb_msc.cpp
    ${CMAKE_SOURCE_DIR}/platform/usb/usb_scsi.cpp ${CMAKE_SOURCE_DIR}/platform/usb/usb_cdc_acm.cpp
    ${CMAKE_SOURCE_DIR}/platform/disk_access.cpp)
kv_add_fuzzer(NAME usb_fuzz SECONDS 10 MAX_LEN 2048 CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/usb_corpus
              SOURCES ${KV_USB_FUZZ_SOURCES}
              DEPENDS ${CMAKE_SOURCE_DIR}/sim/usbip_session.h ${CMAKE_SOURCE_DIR}/platform/usb/usb_class.h
                      ${CMAKE_SOURCE_DIR}/platform/usb/usb_scsi.h ${CMAKE_SOURCE_DIR}/platform/usb_device.h)
