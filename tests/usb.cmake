# The board's USB port end to end over USB/IP (Python, with the project's USB/IP host and Debian's usbip).
if(KV_SANITIZED_BUILD)
    return()
endif()
set(KV_USB_TEST ${CMAKE_CURRENT_SOURCE_DIR}/usb/usb_test.py)
foreach(check descriptors usbip_list mass_storage write_protect console command_line usb_hid_reports
              usb_hid_boot_protocol usb_cdc_data pty_data_port)
    add_test(NAME usb.${check} COMMAND /usr/bin/python3 ${KV_USB_TEST} $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(usb.${check} PROPERTIES TIMEOUT 120)
endforeach()
# The drive mounted on a folder with FUSE (skipped where the machine has no /dev/fuse).
set(KV_DRIVE_TEST ${CMAKE_CURRENT_SOURCE_DIR}/usb/drive_test.py)
foreach(check project read_only)
    add_test(NAME usb.drive_${check} COMMAND /usr/bin/python3 ${KV_DRIVE_TEST} $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(usb.drive_${check} PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endforeach()
