# The buses end to end where a board test cannot reach: Ctrl-C sent while an SPI transfer runs, and the
# protocol misuse the world's bus parts log on the simulator's stderr.
foreach(check interrupt misuse)
    add_test(NAME buses.${check}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/buses/${check}_test.py $<TARGET_FILE:korvane-sim>)
    set_tests_properties(buses.${check} PROPERTIES TIMEOUT 300)
endforeach()
