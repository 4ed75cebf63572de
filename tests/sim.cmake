# Simulator tests: the host program end to end (Python with pexpect), and simulated resets in a helper program.
set(KV_HOST_PROGRAM_TEST ${CMAKE_CURRENT_SOURCE_DIR}/sim/host_program_test.py)
foreach(check ctrl_c_in_terminal sigterm_in_terminal end_of_input sigint_without_terminal options
              command_line_errors image_files image_lock terminal_keys elf32)
    if(KV_SANITIZED_BUILD)
        break()
    endif()
    add_test(NAME sim.host.${check}
             COMMAND /usr/bin/python3 ${KV_HOST_PROGRAM_TEST} $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(sim.host.${check} PROPERTIES TIMEOUT 60)
endforeach()

add_executable(sim_reboot_helper ${CMAKE_CURRENT_SOURCE_DIR}/sim/reboot_helper.cpp)
kv_link_board(sim_reboot_helper)
add_test(NAME sim.reboot.noinit_survives COMMAND sim_reboot_helper first "second arg")
set_tests_properties(sim.reboot.noinit_survives PROPERTIES TIMEOUT 60 PASS_REGULAR_EXPRESSION "ok after 3 starts")
# The drive tool end to end, judged by mtools and fsck.fat.
set(KV_DRIVE_TOOL_TEST ${CMAKE_CURRENT_SOURCE_DIR}/sim/drive_tool_test.py)
foreach(check round_trip path_errors fsck_finds_faults)
    if(KV_SANITIZED_BUILD)
        break()
    endif()
    add_test(NAME sim.drive.${check}
             COMMAND /usr/bin/python3 ${KV_DRIVE_TOOL_TEST} $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(sim.drive.${check} PROPERTIES TIMEOUT 120)
endforeach()
