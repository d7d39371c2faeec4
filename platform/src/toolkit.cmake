# The toolkit's own sources (included from platform/CMakeLists.txt).
target_sources(kv_platform PRIVATE
    src/app.cpp
    src/common_dialog.cpp
    src/control.cpp
    src/controls.cpp
    src/convert.cpp
    src/desktop_services.cpp
    src/error.cpp
    src/form.cpp
    src/menu.cpp
    src/msgbox.cpp
    src/picture.cpp
    src/picture_box.cpp
    src/printer.cpp
    src/program.cpp
    src/stretch_blt.cpp
    src/system.cpp
    src/user_control.cpp
)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src/clipboard.cpp)
    target_sources(kv_platform PRIVATE src/clipboard.cpp src/png_writer.cpp)
    # The clipboard writes its PNG with zlib, and hands a copy to the X11 clipboard manager at exit.
    find_package(ZLIB REQUIRED)
    find_package(Threads REQUIRED)
    target_link_libraries(kv_platform PRIVATE ZLIB::ZLIB Threads::Threads)
    pkg_check_modules(XCB QUIET IMPORTED_TARGET xcb)
    if(XCB_FOUND)
        target_link_libraries(kv_platform PRIVATE PkgConfig::XCB)
        target_compile_definitions(kv_platform PRIVATE KV_HAVE_XCB)
    endif()
endif()
foreach(part codec wmf sound registry)
    if(TARGET kv_${part})
        string(TOUPPER ${part} upper)
        target_compile_definitions(kv_platform PRIVATE KV_HAVE_${upper})
    endif()
endforeach()
# JPEG pictures are decoded with libjpeg(-turbo) directly, at the DCT scale that a use needs.
# Required: Qt's reader alone is the slower road, which nothing measures.
find_package(JPEG REQUIRED)
target_link_libraries(kv_platform PRIVATE JPEG::JPEG)
target_compile_definitions(kv_platform PRIVATE KV_HAVE_LIBJPEG)
