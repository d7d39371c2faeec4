# SPDX-License-Identifier: MIT
korvanel_add_test(NAME registry_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_store_test.cpp ${CMAKE_CURRENT_LIST_DIR}/launcher_test.cpp
    LIBS kv_system LABEL platform)
target_compile_definitions(registry_test PRIVATE KORVANEL_DEFAULT_REGISTRY="${KORVANEL_DEFAULT_REGISTRY}")
korvanel_add_test(NAME sound_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp
    LIBS kv_system PkgConfig::SNDFILE Qt6::Core LABEL platform)
