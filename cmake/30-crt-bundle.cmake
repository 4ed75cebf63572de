# The bundle of root certificate authorities built into the firmware (the ssl module's default trust), made
# from the system's ca-certificates roots by tools/gen_crt_bundle.py, which prints its count and size.
set(KV_CA_CERTS_DIR /usr/share/ca-certificates/mozilla CACHE PATH "Folder of root authorities for the TLS bundle")
set(KV_CRT_BUNDLE_CPP ${KV_GENHDR}/genhdr/x509_crt_bundle.cpp)
file(GLOB KV_CA_CERT_FILES CONFIGURE_DEPENDS ${KV_CA_CERTS_DIR}/*.crt)
add_custom_command(
    OUTPUT ${KV_CRT_BUNDLE_CPP}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_crt_bundle.py --cpp ${KV_CRT_BUNDLE_CPP} ${KV_CA_CERTS_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_crt_bundle.py ${KV_CA_CERT_FILES}
    COMMENT "Generating the certificate bundle"
    VERBATIM)
add_custom_target(kv_crt_bundle_gen DEPENDS ${KV_CRT_BUNDLE_CPP})
list(APPEND KV_GENERATED_SOURCES_kv_modules ${KV_CRT_BUNDLE_CPP})
list(APPEND KV_GENERATED_TARGETS kv_crt_bundle_gen)
