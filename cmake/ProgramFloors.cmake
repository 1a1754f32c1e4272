# The three programs stand on one floor: a file of src/viewer, src/gateway or src/setup includes
# headers of its own program and of the shared folders below (update, catalog, common, platform),
# never of another program; the shared folders include no program at all. A piece two programs
# need moves down to the shared folders.
#   varnex_check_program_floors(<src folder>): fails the configuration, naming every such include.
# The check also runs as a script, which is how its test gives it a tree with a bad include:
#   cmake -DVARNEX_FLOORS_ROOT=<src folder> -P cmake/ProgramFloors.cmake
if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.22)
endif()

function(varnex_check_program_floors root)
    set(_programs viewer gateway setup)
    set(_shared update catalog common platform)
    set(_crossings "")
    foreach(_folder ${_programs} ${_shared})
        file(GLOB_RECURSE _files ${root}/${_folder}/*.h ${root}/${_folder}/*.cpp)
        if(_folder IN_LIST _programs)
            set(_others ${_programs})
            list(REMOVE_ITEM _others ${_folder})
        else()
            set(_others ${_programs} apps)
        endif()
        list(JOIN _others "|" _others)
        foreach(_file ${_files})
            file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./)*(${_others})/")
            foreach(_line ${_lines})
                file(RELATIVE_PATH _name ${root} ${_file})
                string(STRIP "${_line}" _line)
                list(APPEND _crossings "  src/${_name}: ${_line}")
            endforeach()
        endforeach()
    endforeach()
    if(_crossings)
        list(JOIN _crossings "\n" _text)
        message(FATAL_ERROR "An include crosses between the programs (viewer, gateway, setup) or reaches up "
            "from a shared folder; move the shared piece down to update, catalog, common or platform:\n${_text}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT VARNEX_FLOORS_ROOT)
        message(FATAL_ERROR "usage: cmake -DVARNEX_FLOORS_ROOT=<src folder> -P ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    varnex_check_program_floors(${VARNEX_FLOORS_ROOT})
endif()
