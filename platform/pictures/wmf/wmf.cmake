# SPDX-License-Identifier: MIT
# Our own Windows metafile player: parses a WMF defensively and draws it with QPainter.
add_library(kv_wmf STATIC
    ${CMAKE_CURRENT_LIST_DIR}/wmf_format.h
    ${CMAKE_CURRENT_LIST_DIR}/wmf_header.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wmf_player.h
    ${CMAKE_CURRENT_LIST_DIR}/wmf_player.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wmf_dc_state.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wmf_objects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wmf_text_out.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wmf_text.h
    ${CMAKE_CURRENT_LIST_DIR}/wmf_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wmf_bitmap.h
    ${CMAKE_CURRENT_LIST_DIR}/wmf_bitmap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wmf_font_family.h
    ${CMAKE_CURRENT_LIST_DIR}/wmf_font_family.cpp
)
target_include_directories(kv_wmf PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kv_wmf PUBLIC Qt6::Gui kv_codec PRIVATE korvanel_flags)

if(KORVANEL_BUILD_TESTS)
    korvanel_add_test(NAME wmf_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/wmf_test.cpp
        LIBS kv_wmf Qt6::Gui
        LABEL platform)
    korvanel_add_test(NAME wmf_font_family_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/wmf_font_family_test.cpp
        LIBS kv_wmf Qt6::Gui
        LABEL platform)
endif()
