# TLS: the ssl module on the board (tests/tls/*.py but tls_*.py, with certificates made by openssl at test
# time, compared with their .exp files), against real peers on the PC, and the certificate bundle's generator.
file(GLOB KV_TLS_BOARD_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tls/*.py)
list(FILTER KV_TLS_BOARD_SCRIPTS EXCLUDE REGEX "/tls_[^/]*\\.py$")
foreach(script ${KV_TLS_BOARD_SCRIPTS})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME tls_${name}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tls/tls_board_run.py $<TARGET_FILE:korvane-sim> ${script})
    set_tests_properties(tls_${name} PROPERTIES TIMEOUT 900)
endforeach()
if(TARGET unit_ssl)
    target_compile_definitions(unit_ssl PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
# End to end against openssl s_server / s_client and Python's ssl and HTTPS server on the PC (in the
# sanitized build too: it takes the real sockets' paths).
add_test(NAME tls_peers COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tls/tls_peers_test.py
                                $<TARGET_FILE:korvane-sim>)
set_tests_properties(tls_peers PROPERTIES TIMEOUT 900)
if(NOT KV_SANITIZED_BUILD)
    add_test(NAME crt_bundle_tool COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_crt_bundle_test.py)
endif()
