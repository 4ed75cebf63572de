# The buses end to end where a board test cannot reach: Ctrl-C sent while an SPI transfer runs.
add_test(NAME buses.spi_interrupt
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/buses/interrupt_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(buses.spi_interrupt PROPERTIES TIMEOUT 300)
