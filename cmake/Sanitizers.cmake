# One switch selects the sanitizer set for the whole tree.
if(VC_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VC_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VC_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VC_SANITIZE must be empty, 'address' or 'thread'")
endif()

# A libFuzzer build instruments everything it compiles for coverage, the libraries under
# test included: without it libFuzzer sees only the few lines of each target's entry
# point and mutates blindly. The fuzz targets alone link libFuzzer's driver
# (-fsanitize=fuzzer, fuzz/CMakeLists.txt); every other program links its runtime hooks.
if(VC_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VC_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link
        -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/fuzz_coverage_ignore.txt)
    add_link_options(-fsanitize=fuzzer-no-link)
endif()
