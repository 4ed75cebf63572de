# The simulator's world file end to end (Python): control FIFO, refused files, the default world.
if(KV_SANITIZED_BUILD)
    return()
endif()
foreach(check control_fifo refused_files default_world)
    add_test(NAME sim.world.${check}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/sim/world_test.py $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(sim.world.${check} PROPERTIES TIMEOUT 300)
endforeach()
