# The web workflow's pages (supervisor/shared/web_workflow/static/), gzip-compressed into a table in the
# firmware image.
file(GLOB KV_WEB_STATIC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/supervisor/shared/web_workflow/static/*)
set(KV_WEB_PAGES_CPP ${KV_GENHDR}/genhdr/web_pages.generated.cpp)
add_custom_command(
    OUTPUT ${KV_WEB_PAGES_CPP}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_web_pages.py
            ${CMAKE_SOURCE_DIR}/supervisor/shared/web_workflow/static ${KV_WEB_PAGES_CPP}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_web_pages.py ${KV_WEB_STATIC}
    COMMENT "Compressing the web workflow's pages"
    VERBATIM)
add_custom_target(kv_web_pages_gen DEPENDS ${KV_WEB_PAGES_CPP})
list(APPEND KV_GENERATED_SOURCES_kv_supervisor ${KV_WEB_PAGES_CPP})
list(APPEND KV_GENERATED_TARGETS kv_web_pages_gen)
