# qpdf's JSON.hh holds a std::vector of its own still incomplete class; clang (14 to 19 at least)
# rejects that in C++20 mode, where g++ takes it. With clang, files that include qpdf compile as
# C++17, which they are valid as; everything else stays C++20.
function(_varnex_qpdf_as_cxx17)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        return()
    endif()
    foreach(_file ${ARGN})
        if(_file MATCHES "\\.cpp$")
            file(STRINGS ${_file} _qpdf REGEX "^#include <qpdf/" LIMIT_COUNT 1)
            if(_qpdf)
                set_property(SOURCE ${_file} APPEND PROPERTY COMPILE_OPTIONS -std=c++17)
            endif()
        endif()
    endforeach()
endfunction()

# Unity builds: a target's sources are compiled in batches (CMAKE_UNITY_BUILD, set in the top-level
# CMakeLists.txt), so the Qt and standard headers are parsed once per batch rather than once per
# file. Names of an anonymous namespace are then shared with the batch's other files: a file whose
# helper clashes with one of another file of its folder is named in UNITY_APART and compiled on its
# own (or the clash renamed).
function(_varnex_unity_apart folder)
    foreach(_file ${ARGN})
        set_property(SOURCE ${folder}/${_file} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
endfunction()

# One static library per source folder; sources are picked up by glob so that
# adding a file needs no edit here. DEPS are public (its headers need them), PRIVATE only
# its sources.
#   varnex_library(<target> <folder relative to src> DEPS <targets...> [PRIVATE <targets...>]
#                  [UNITY_APART <files...>])
function(varnex_library target folder)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE;UNITY_APART" ${ARGN})
    _varnex_unity_apart(${PROJECT_SOURCE_DIR}/src/${folder} ${ARG_UNITY_APART})
    file(GLOB _sources CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp
        ${PROJECT_SOURCE_DIR}/src/${folder}/*.h
        ${PROJECT_SOURCE_DIR}/src/${folder}/*.qrc)
    _varnex_qpdf_as_cxx17(${_sources})
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE})
    set_property(GLOBAL APPEND PROPERTY VARNEX_CORE_TARGETS ${target})
endfunction()

# The window target beside a core library, built from its ui/ subfolder; links Widgets.
#   varnex_ui_library(<target> <folder relative to src> DEPS <targets...> [PRIVATE <targets...>]
#                     [UNITY_APART <files...>])
function(varnex_ui_library target folder)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE;UNITY_APART" ${ARGN})
    _varnex_unity_apart(${PROJECT_SOURCE_DIR}/src/${folder}/ui ${ARG_UNITY_APART})
    file(GLOB _sources CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/${folder}/ui/*.cpp
        ${PROJECT_SOURCE_DIR}/src/${folder}/ui/*.h
        ${PROJECT_SOURCE_DIR}/src/${folder}/ui/*.qrc)
    if(NOT _sources)
        return()
    endif()
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} Qt6::Widgets PRIVATE ${ARG_PRIVATE})
    set_property(GLOBAL APPEND PROPERTY VARNEX_UI_TARGETS ${target})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/ProgramFloors.cmake)

# Fails the configuration when a core target (varnex_library, or a test program of core targets)
# reaches Widgets or PrintSupport through any of its links: windows belong in the ui/ targets.
# The programs' floor check runs with it: no include crosses between the programs
# (ProgramFloors.cmake), and no library of one program links another program's.
function(_varnex_link_closure target out_var)
    set(_seen ${${out_var}})
    foreach(_prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(_libs ${target} ${_prop})
        if(NOT _libs)
            continue()
        endif()
        foreach(_lib ${_libs})
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _lib "${_lib}")
            if(_lib MATCHES "^\\$<" OR _lib IN_LIST _seen)
                continue()
            endif()
            list(APPEND _seen ${_lib})
            if(TARGET ${_lib})
                get_target_property(_aliased ${_lib} ALIASED_TARGET)
                if(_aliased)
                    list(APPEND _seen ${_aliased})
                    set(_lib ${_aliased})
                endif()
                _varnex_link_closure(${_lib} _seen)
            endif()
        endforeach()
    endforeach()
    set(${out_var} ${_seen} PARENT_SCOPE)
endfunction()

function(varnex_check_core_targets)
    get_property(_targets GLOBAL PROPERTY VARNEX_CORE_TARGETS)
    foreach(_target ${_targets})
        set(_closure "")
        _varnex_link_closure(${_target} _closure)
        foreach(_lib ${_closure})
            if(_lib MATCHES "^Qt6::(Widgets|PrintSupport)$" OR _lib MATCHES "_ui$")
                message(FATAL_ERROR "Core target ${_target} links ${_lib}; windows belong in a ui/ target "
                    "(varnex_ui_library), window tests in tests/<folder>/ui (varnex_test(... UI ...))")
            endif()
        endforeach()
    endforeach()
    varnex_check_program_floors(${PROJECT_SOURCE_DIR}/src)
    get_property(_ui_targets GLOBAL PROPERTY VARNEX_UI_TARGETS)
    foreach(_target ${_targets} ${_ui_targets})
        if(NOT _target MATCHES "^vx_(viewer|gateway|setup)")
            continue()
        endif()
        set(_program ${CMAKE_MATCH_1})
        set(_closure "")
        _varnex_link_closure(${_target} _closure)
        foreach(_lib ${_closure})
            if(_lib MATCHES "^vx_(viewer|gateway|setup)" AND NOT CMAKE_MATCH_1 STREQUAL _program)
                message(FATAL_ERROR "${_target} links ${_lib}: a piece two programs share belongs in the shared "
                    "libraries below them (vx_update, vx_catalog, vx_common, vx_platform and their ui/ targets)")
            endif()
        endforeach()
    endforeach()
endfunction()

# One test program per tests/ folder, each test case registered with CTest. Tests of a core
# target run under QGuiApplication and link no Widgets; UI marks a test program of window targets.
#   varnex_test(<target> <folder relative to tests> [UI] DEPS <targets...> [UNITY_APART <files...>])
function(varnex_test target folder)
    if(NOT VARNEX_TESTS AND NOT VARNEX_SANITIZE)
        return()
    endif()
    cmake_parse_arguments(ARG "UI" "" "DEPS;UNITY_APART" ${ARGN})
    _varnex_unity_apart(${PROJECT_SOURCE_DIR}/tests/${folder} ${ARG_UNITY_APART})
    file(GLOB _sources CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp
        ${PROJECT_SOURCE_DIR}/tests/${folder}/*.h)
    if(NOT _sources)
        return()
    endif()
    _varnex_qpdf_as_cxx17(${_sources})
    add_executable(${target} ${_sources})
    if(VARNEX_SANITIZE)
        # A test program's own code runs little and compiles in half the time unoptimized; the
        # code it tests keeps the tree's -O1.
        target_compile_options(${target} PRIVATE -O0)
    endif()
    if(ARG_UI)
        target_link_libraries(${target} PRIVATE vx_testsupport_ui ${ARG_DEPS})
    else()
        target_link_libraries(${target} PRIVATE vx_testsupport ${ARG_DEPS})
        set_property(GLOBAL APPEND PROPERTY VARNEX_CORE_TARGETS ${target})
    endif()
    if(VARNEX_SANITIZE)
        # One process per suite: see cmake/GTestSuites.cmake.
        set(_include "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
        string(CONCAT _content
            "set(VX_SUITES_NAME [==[${target}]==])\n"
            "set(VX_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])\n"
            "set(VX_SUITES_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])\n"
            "set(VX_SUITES_TIMEOUT 1200)\n"
            "include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])\n")
        file(GENERATE OUTPUT ${_include} CONTENT "${_content}")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
    else()
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
    endif()
endfunction()

# A command-line tool or benchmark whose binary lands directly in build/tools or build/bench.
#   varnex_executable(<target> <output name> <output folder> [WINDOWS] SOURCES ... DEPS ...)
# WINDOWS: it shows windows; any other may not reach Widgets or PrintSupport.
function(varnex_executable target output folder)
    cmake_parse_arguments(ARG "WINDOWS" "" "SOURCES;DEPS" ${ARGN})
    _varnex_qpdf_as_cxx17(${ARG_SOURCES})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    # A tool that shows no window links no window target either.
    if(NOT ARG_WINDOWS)
        set_property(GLOBAL APPEND PROPERTY VARNEX_CORE_TARGETS ${target})
    endif()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output}
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${folder})
endfunction()

# The version block: the values a Windows program keeps in its version resource, generated into
# every program behind a marker and read back by scanning the file (TProjInfo). One set of values
# serves all programs; each program adds its own description and file names.
set(VARNEX_FILE_VERSION "${PROJECT_VERSION}" CACHE STRING "File version of every program (four numbers)")
set(VARNEX_PRODUCT_VERSION "7.40" CACHE STRING "Product version of every program")
set(VARNEX_COMPANY_NAME "Quelt" CACHE STRING "Company name of the version block")
set(VARNEX_PRODUCT_NAME "Quelt Varnex" CACHE STRING "Product name of the version block")
set(VARNEX_BUILD_DATE "" CACHE STRING
    "Build date of the version block as an English long date (\"January 30, 2012\"); empty: the day of configuration (SOURCE_DATE_EPOCH honoured)")

# Appends one NUL-terminated text, as C byte values, to the variable named by out_var.
function(_varnex_block_bytes out_var text)
    string(HEX "${text}" _vb_hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _vb_text "${_vb_hex}")
    set(${out_var} "${${out_var}}${_vb_text}0x00,\n" PARENT_SCOPE)
endfunction()

#   varnex_version_block(<target> DESCRIPTION <text> [INTERNAL_NAME <name>] [ORIGINAL_FILENAME <name>]
#                        [FILE_VERSION <v> PRODUCT_VERSION <v>]   (test fixtures only)
function(varnex_version_block target)
    cmake_parse_arguments(ARG "" "DESCRIPTION;INTERNAL_NAME;ORIGINAL_FILENAME;FILE_VERSION;PRODUCT_VERSION" "" ${ARGN})
    if(NOT ARG_INTERNAL_NAME)
        set(ARG_INTERNAL_NAME ${target})
    endif()
    if(NOT ARG_ORIGINAL_FILENAME)
        get_target_property(_output ${target} OUTPUT_NAME)
        if(_output)
            set(ARG_ORIGINAL_FILENAME ${_output})
        else()
            set(ARG_ORIGINAL_FILENAME ${target})
        endif()
    endif()
    if(NOT ARG_FILE_VERSION)
        set(ARG_FILE_VERSION ${VARNEX_FILE_VERSION})
    endif()
    if(NOT ARG_PRODUCT_VERSION)
        set(ARG_PRODUCT_VERSION ${VARNEX_PRODUCT_VERSION})
    endif()
    if(VARNEX_BUILD_DATE)
        set(_date "${VARNEX_BUILD_DATE}")
    else()
        string(TIMESTAMP _month "%B" UTC)
        string(TIMESTAMP _day "%d" UTC)
        string(REGEX REPLACE "^0" "" _day "${_day}")
        string(TIMESTAMP _year "%Y" UTC)
        set(_date "${_month} ${_day}, ${_year}")
    endif()
    string(TIMESTAMP _this_year "%Y" UTC)

    # Layout: begin marker, then key and value pairs, each NUL-terminated, then the end marker.
    set(_bytes "")
    _varnex_block_bytes(_bytes "VARNEX_VERSION_BLOCK_BEGIN")
    foreach(_pair
            "Translation=040904E4"
            "FileVersion=${ARG_FILE_VERSION}"
            "FileDescription=${ARG_DESCRIPTION}"
            "LegalCopyright=Copyright (C) 2008-${_this_year} ${VARNEX_COMPANY_NAME}. All rights reserved."
            "Comments=${_date}"
            "CompanyName=${VARNEX_COMPANY_NAME}"
            "InternalName=${ARG_INTERNAL_NAME}"
            "LegalTrademarks=${VARNEX_PRODUCT_NAME} is a trademark of ${VARNEX_COMPANY_NAME}."
            "OriginalFilename=${ARG_ORIGINAL_FILENAME}"
            "ProductName=${VARNEX_PRODUCT_NAME}"
            "ProductVersion=${ARG_PRODUCT_VERSION}")
        string(FIND "${_pair}" "=" _eq)
        string(SUBSTRING "${_pair}" 0 ${_eq} _key)
        math(EXPR _eq "${_eq} + 1")
        string(SUBSTRING "${_pair}" ${_eq} -1 _value)
        _varnex_block_bytes(_bytes "${_key}")
        _varnex_block_bytes(_bytes "${_value}")
    endforeach()
    _varnex_block_bytes(_bytes "VARNEX_VERSION_BLOCK_END")

    set(_out ${PROJECT_BINARY_DIR}/generated/versionblock/${target}.cpp)
    file(CONFIGURE OUTPUT ${_out} CONTENT
"// Generated by varnex_version_block(); do not edit.
// The program's version block in a section of its own, where TProjInfo finds it by its marker.
extern \"C\" {
extern const unsigned char vx_version_block[];
__attribute__((used, section(\".vxversion\"), aligned(16))) const unsigned char vx_version_block[] = {
@_bytes@};
}
" @ONLY)
    target_sources(${target} PRIVATE ${_out})
endfunction()
