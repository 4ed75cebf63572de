# Display tests: tests/display/<name>.py on the simulated board with a panel from the world file, every
# refresh compared pixel for pixel with the golden PNGs in <name>/ and the panel's report with <name>.exp
# (display_run.py). End to end, so the normal build only.
if(NOT KV_SANITIZED_BUILD)
    file(GLOB KV_DISPLAY_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/display/*.py)
    list(FILTER KV_DISPLAY_SCRIPTS EXCLUDE REGEX "/make_bmps\\.py$")  # the BMP files' generator
    foreach(script ${KV_DISPLAY_SCRIPTS})
        get_filename_component(name ${script} NAME_WE)
        add_test(NAME display_${name}
                 COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/display_run.py $<TARGET_FILE:korvane-sim> ${script})
        set_tests_properties(display_${name} PROPERTIES TIMEOUT 300)
    endforeach()
endif()
# The live window once, under a virtual X server, checked against a screenshot of it.
if(NOT KV_SANITIZED_BUILD)
    add_test(NAME display_window_xvfb
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/display_window_test.py $<TARGET_FILE:korvane-sim>)
    set_tests_properties(display_window_xvfb PROPERTIES TIMEOUT 120)
endif()
# A display outliving its program: the prompt after code.py finds it refreshing and holding its pins.
if(NOT KV_SANITIZED_BUILD)
    add_test(NAME display_survives_run
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/display_survives_test.py $<TARGET_FILE:korvane-sim>)
    set_tests_properties(display_survives_run PROPERTIES TIMEOUT 120)
endif()
