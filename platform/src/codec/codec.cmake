# SPDX-License-Identifier: MIT
# Our own readers for DIBs, BMP files and icons (no window, no widgets).
add_library(kv_codec STATIC
    ${CMAKE_CURRENT_LIST_DIR}/dib.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bmp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icon.cpp
)
target_include_directories(kv_codec PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kv_codec PUBLIC Qt6::Gui PRIVATE korvanel_flags)
list(APPEND KV_PLATFORM_PARTS kv_codec)
