# Benchmark programs (not tests): bench/*.cpp, one program each, run by hand.
# Relies on the firmware library.
file(GLOB KV_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(src ${KV_BENCH_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    kv_link_board(${name})
endforeach()
