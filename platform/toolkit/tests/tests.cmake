# SPDX-License-Identifier: MIT
korvanel_add_test(NAME toolkit_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/common_dialog_test.cpp ${CMAKE_CURRENT_LIST_DIR}/untrapped_error_test.cpp
    LIBS kv_testsupport Qt6::Widgets LABEL platform)
