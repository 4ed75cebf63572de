# Calendar arithmetic shared by the time module and any clock code: a plain source folder outside the
# firmware's globbed folders.
file(GLOB KV_TIMEUTILS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shared/timeutils/*.cpp)
list(APPEND KV_GENERATED_SOURCES ${KV_TIMEUTILS_SOURCES})
