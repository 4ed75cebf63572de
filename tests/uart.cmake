# busio.UART against pyserial on the world's pseudo-terminal, and rotary encoders turned through the world's
# control FIFO, end to end (Python).
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME sim.uart.pty COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/sim/uart_pty_test.py $<TARGET_FILE:korvane-sim>)
add_test(NAME sim.encoder.turns COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/sim/encoder_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(sim.uart.pty sim.encoder.turns PROPERTIES TIMEOUT 300)
