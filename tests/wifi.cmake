# Wi-Fi end to end: the status bar's Wi-Fi field over the pseudo-terminal console, and several boards on one
# simulated network. Relies on korvane-sim, pexpect, mtools. (The module's board tests are in board/wifi/.)
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME wifi.title
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/console/wifi_title_pty_test.py $<TARGET_FILE:korvane-sim>)
add_test(NAME wifi.boards
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/sim/wifi_boards_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(wifi.title wifi.boards PROPERTIES TIMEOUT 300)
