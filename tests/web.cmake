# The web workflow's stored pages checked against their sources. Relies on the generated page table.
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME web.pages
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/web/pages_check.py
                 ${KV_GENHDR}/genhdr/web_pages.generated.cpp ${CMAKE_SOURCE_DIR}/supervisor/shared/web_workflow/static)

# The web workflow end to end over the simulated network: a PC client (and hostile ones) against the board.
foreach(check endpoints files websocket hostile settings)
    add_test(NAME web.${check}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/web/web_test.py $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(web.${check} PROPERTIES TIMEOUT 300)
endforeach()

# The pages in a real browser; screenshots stay in the build folder for a person to look at.
add_test(NAME web.browser
         COMMAND ${CMAKE_COMMAND} -E env SHOTS_DIR=${CMAKE_BINARY_DIR}/web_shots
                 /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/web/web_test.py $<TARGET_FILE:korvane-sim> browser)
set_tests_properties(web.browser PROPERTIES TIMEOUT 300)
