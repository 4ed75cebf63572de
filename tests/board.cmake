# Python scripts on the simulated board: tests/board/<topic>/<name>.py run with `korvane-sim run` (the folder
# <name>/ beside it copied onto the drive, <name>.then.py as a second boot of the same image) and compared with
# <name>.exp, or with CPython's output where CPython can be the oracle. See board_run.py.
file(GLOB KV_BOARD_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/board/*/*.py)
list(FILTER KV_BOARD_SCRIPTS EXCLUDE REGEX "\\.(then|record)\\.py$")
foreach(script ${KV_BOARD_SCRIPTS})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR}/board ${script})
    string(REPLACE "/" "_" name ${rel})
    string(REPLACE ".py" "" name ${name})
    add_test(NAME board_${name}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/board_run.py $<TARGET_FILE:korvane-sim> ${script})
    set_tests_properties(board_${name} PROPERTIES TIMEOUT 600)
endforeach()
