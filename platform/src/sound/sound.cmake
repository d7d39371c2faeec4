# SPDX-License-Identifier: MIT
# The system sound player over ALSA and libsndfile.
add_library(kv_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/alsa_sound.cpp ${CMAKE_CURRENT_LIST_DIR}/alsa_sound.h)
target_include_directories(kv_sound PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kv_sound PRIVATE PkgConfig::ALSA PkgConfig::SNDFILE korvanel_flags)
list(APPEND KV_PLATFORM_PARTS kv_sound)

if(KORVANEL_BUILD_TESTS)
    korvanel_add_test(NAME sound_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sound_test.cpp
        LIBS kv_sound PkgConfig::SNDFILE Qt6::Core
        LABEL platform)
endif()
