# korvanel_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABEL <label>] [TIMEOUT <s>])
# One GoogleTest executable whose main() runs a QApplication on the offscreen platform.
function(korvanel_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} kv_testmain korvanel_flags)
    target_compile_definitions(${T_NAME} PRIVATE
        KORVANEL_CORPUS_DIR="${KORVANEL_CORPUS_DIR}"
        KORVANEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        KORVANEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${T_NAME}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABEL}")
endfunction()
