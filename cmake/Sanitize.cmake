# The sanitizer build (VARNEX_SANITIZE=ON, a build folder of its own, see scripts/fuzz.sh): every
# object carries AddressSanitizer, UndefinedBehaviorSanitizer (any finding ends the program) and
# libFuzzer's coverage hooks, so the fuzz targets see coverage inside the libraries they drive.
# Every library, program, tool, benchmark and test program is part of it: scripts/test.sh builds
# only this tree.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VARNEX_SANITIZE needs clang (libFuzzer): configure a fresh build folder, "
                        "or name it with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()
add_compile_options(-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# Line tables are all a sanitizer's report needs, and -O1 is what the sanitizers are meant for: both
# cut the build's time against -O2 -g by much.
foreach(_lang C CXX)
    set(CMAKE_${_lang}_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG")
endforeach()
