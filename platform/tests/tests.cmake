# Tests of the toolkit itself (included from platform/CMakeLists.txt).
korvanel_add_test(NAME toolkit_test
    SOURCES tests/picture_loader_test.cpp tests/common_dialog_test.cpp tests/convert_test.cpp
        tests/untrapped_error_test.cpp tests/png_writer_test.cpp
    LIBS kv_testsupport Qt6::Widgets LABEL platform)
target_include_directories(toolkit_test PRIVATE src)
