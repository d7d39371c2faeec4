# SPDX-License-Identifier: MIT
# Test doubles for the outside world, and access from controls to their widgets.
add_library(kv_testsupport STATIC testsupport/fakes.cpp testsupport/fakes.h testsupport/widget_access.cpp testsupport/widget_access.h
    testsupport/print_to_pdf.cpp testsupport/print_to_pdf.h)
target_include_directories(kv_testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/testsupport)
target_link_libraries(kv_testsupport PUBLIC kv_platform Qt6::Widgets Qt6::PrintSupport Qt6::Test GTest::gtest PRIVATE korvanel_flags)
