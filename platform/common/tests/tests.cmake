# SPDX-License-Identifier: MIT
korvanel_add_test(NAME common_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_test.cpp LIBS kv_common LABEL platform)
