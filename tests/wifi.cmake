# Wi-Fi end to end: the status bar's Wi-Fi field over the pseudo-terminal console, several boards on one
# simulated network, Ctrl-C in a join. Relies on korvane-sim, pexpect, mtools. (The module's board tests are in board/wifi/.)
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME wifi.title
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/console/wifi_title_pty_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(wifi.title PROPERTIES TIMEOUT 300)
foreach(check boards interrupt)
    add_test(NAME wifi.${check}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/sim/wifi_test.py $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(wifi.${check} PROPERTIES TIMEOUT 300)
endforeach()
