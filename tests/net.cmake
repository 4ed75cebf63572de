# The board's sockets end to end over the simulated network (Python peers, curl, a second board); in both
# builds, so that the sanitizers watch the socket layer under real traffic.
foreach(check client_http server_curl udp two_boards timeouts ctrl_c descriptors bad_input peers stream_poll)
    add_test(NAME net.${check}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/net/net_test.py $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(net.${check} PROPERTIES TIMEOUT 300)
endforeach()
