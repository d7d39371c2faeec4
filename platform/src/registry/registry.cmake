# SPDX-License-Identifier: MIT
# The read-only registry, program start and file search that the About dialog relies on.
add_library(kv_registry STATIC
    ${CMAKE_CURRENT_LIST_DIR}/registry_store.h
    ${CMAKE_CURRENT_LIST_DIR}/registry_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/launch.h
    ${CMAKE_CURRENT_LIST_DIR}/launch.cpp)
target_include_directories(kv_registry PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kv_registry PUBLIC Qt6::Core PRIVATE korvanel_flags)
list(APPEND KV_PLATFORM_PARTS kv_registry)
# Where the install puts the registry file; $KORVANEL_REGISTRY goes first at run time.
set(KORVANEL_DEFAULT_REGISTRY "${CMAKE_INSTALL_FULL_SYSCONFDIR}/korvanel/registry.reg")
target_compile_definitions(kv_registry PRIVATE KORVANEL_DEFAULT_REGISTRY="${KORVANEL_DEFAULT_REGISTRY}")

# fuzz_registry.cpp beside this file is a libFuzzer entry point for the parser, built by hand.
if(KORVANEL_BUILD_TESTS)
    korvanel_add_test(NAME registry_test
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/tests/registry_store_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/launch_test.cpp
        LIBS kv_registry
        LABEL platform)
    target_compile_definitions(registry_test PRIVATE KORVANEL_DEFAULT_REGISTRY="${KORVANEL_DEFAULT_REGISTRY}")
endif()
