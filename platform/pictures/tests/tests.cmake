# SPDX-License-Identifier: MIT
korvanel_add_test(NAME pictures_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_loader_test.cpp ${CMAKE_CURRENT_LIST_DIR}/png_writer_test.cpp
    LIBS kv_testsupport kv_pictures Qt6::Widgets LABEL platform)
