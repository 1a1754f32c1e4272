# One static library per source folder; sources are picked up by glob so that
# adding a file needs no edit here.
#   varnex_library(<target> <folder relative to src> DEPS <targets...>)
function(varnex_library target folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp
        ${PROJECT_SOURCE_DIR}/src/${folder}/*.h
        ${PROJECT_SOURCE_DIR}/src/${folder}/*.qrc)
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# One test program per tests/ folder, each test case registered with CTest.
#   varnex_test(<target> <folder relative to tests> DEPS <targets...>)
function(varnex_test target folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp
        ${PROJECT_SOURCE_DIR}/tests/${folder}/*.h)
    if(NOT _sources)
        return()
    endif()
    add_executable(${target} ${_sources})
    target_link_libraries(${target} PRIVATE vx_testsupport ${ARG_DEPS})
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# A command-line tool or benchmark whose binary lands directly in build/tools or build/bench.
#   varnex_executable(<target> <output name> <output folder> SOURCES ... DEPS ...)
function(varnex_executable target output folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output}
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${folder})
endfunction()
