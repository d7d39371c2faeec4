# SPDX-License-Identifier: MIT
# The decoders: our own for DIBs, BMP files, icons and GIFs, and JPEG through libjpeg (no
# window, no widgets).
add_library(kv_codec STATIC
    ${CMAKE_CURRENT_LIST_DIR}/dib.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bmp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gif.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pixels.cpp
)
target_include_directories(kv_codec PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
# giflib reads GIF's blocks and LZW data; the frame is composed in gif.cpp.
find_package(GIF REQUIRED)
# JPEG is decoded with libjpeg(-turbo) directly, at the DCT scale that a use needs: Qt's reader
# alone would be the slower road, which nothing measures.
find_package(JPEG REQUIRED)
target_link_libraries(kv_codec PUBLIC Qt6::Gui PRIVATE korvanel_flags GIF::GIF JPEG::JPEG)

if(KORVANEL_BUILD_TESTS)
    korvanel_add_test(NAME codec_test
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/tests/dib_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/icon_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/corpus_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/gif_test.cpp
        LIBS kv_codec Qt6::Gui GIF::GIF
        LABEL platform)
endif()
