# Included by ctest (TEST_INCLUDE_FILES): registers each suite of one test program as one test, run
# as `<program> --gtest_filter=<suite>.*`. A sanitizer build's program takes about half a second
# of processor time to start, so one process per suite instead of one per case saves minutes.
# The list is read from the program when it is newer than the list last written.
#   VX_SUITES_PROGRAM  the test program
#   VX_SUITES_FILE     where the generated registrations are kept
if(NOT EXISTS "${VX_SUITES_PROGRAM}")
    add_test("${VX_SUITES_NAME}_NOT_BUILT" "${VX_SUITES_PROGRAM}")
    return()
endif()
if(NOT EXISTS "${VX_SUITES_FILE}" OR "${VX_SUITES_PROGRAM}" IS_NEWER_THAN "${VX_SUITES_FILE}")
    set(ENV{QT_QPA_PLATFORM} offscreen)
    execute_process(COMMAND "${VX_SUITES_PROGRAM}" --gtest_list_tests
        OUTPUT_VARIABLE _list ERROR_VARIABLE _errors RESULT_VARIABLE _result TIMEOUT 120)
    if(NOT _result EQUAL 0)
        # A test of its own fails with what the program said; nothing is kept, so the next run lists again.
        add_test("${VX_SUITES_NAME}_LIST_FAILED" sh -c "echo \"$1\"; exit 1" sh "${_result}: ${_errors}")
        return()
    else()
        string(REPLACE ";" "\\;" _list "${_list}")
        string(REPLACE "\n" ";" _lines "${_list}")
        set(_suites "")
        set(_suite "")
        foreach(_line IN LISTS _lines)
            # "Suite." or "Prefix/Suite.  # TypeParam = ..." opens a suite; "  Case" is one of its cases.
            if(_line MATCHES "^([^ #][^ ]*)\\.( |$)")
                set(_suite "${CMAKE_MATCH_1}")
                if(NOT _suite MATCHES "(^|/)DISABLED_")
                    list(APPEND _suites "${_suite}")
                    set(_cases_${_suite} 0)
                endif()
            elseif(_line MATCHES "^  ([^ ]+)" AND DEFINED _cases_${_suite})
                if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
                    math(EXPR _cases_${_suite} "${_cases_${_suite}} + 1")
                endif()
            endif()
        endforeach()
        set(_out "")
        foreach(_suite IN LISTS _suites)
            if(_cases_${_suite} EQUAL 0)
                continue()
            endif()
            # Larger suites start first, so that none of them is left running alone at the end.
            string(APPEND _out
                "add_test([==[${_suite}]==] [==[${VX_SUITES_PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n"
                "set_tests_properties([==[${_suite}]==] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen"
                " TIMEOUT ${VX_SUITES_TIMEOUT} COST ${_cases_${_suite}})\n")
        endforeach()
        file(WRITE "${VX_SUITES_FILE}" "${_out}")
    endif()
endif()
include("${VX_SUITES_FILE}")
