# Core libraries (link/, board/, survey/, site/, platform/) must stay usable without a
# display: they may link Qt Core, never Qt Gui or Widgets. vc_core_library records the
# target and vc_check_core_targets refuses the configuration if one of them gains such
# a dependency, directly or through another of our targets.
set_property(GLOBAL PROPERTY VC_CORE_TARGETS "")

function(vc_core_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY VC_CORE_TARGETS ${name})
endfunction()

function(_vc_collect_links target out)
    set(seen "${${out}}")
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(NOT libs)
        return()
    endif()
    foreach(lib ${libs})
        if(lib IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${lib})
        if(TARGET ${lib} AND NOT lib MATCHES "^Qt6::")
            _vc_collect_links(${lib} seen)
        endif()
    endforeach()
    set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(vc_check_core_targets)
    get_property(core GLOBAL PROPERTY VC_CORE_TARGETS)
    foreach(t ${core})
        set(all "")
        _vc_collect_links(${t} all)
        foreach(lib ${all})
            if(lib MATCHES "Qt6::(Gui|Widgets|Multimedia)")
                message(FATAL_ERROR "core library ${t} must not depend on ${lib}")
            endif()
        endforeach()
    endforeach()
endfunction()

# vc_test(NAME SOURCES a.cpp b.cpp LIBS x y LABELS threaded|gui|e2e)
# Tests are discovered when ctest runs, not at build time, so a sanitizer build does
# not execute every test binary twice.
function(vc_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    set(labels ${T_LABELS})
    if(NOT labels)
        set(labels unit)
    endif()
    # Where tests find the source tree (fixtures, the sample plan) and the built tools.
    target_compile_definitions(${name} PRIVATE VC_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                               VC_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # One environment entry only: a list here would be split into separate properties.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
        PROPERTIES LABELS "${labels}" TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Adds every immediate subdirectory of the current directory that has a CMakeLists.txt,
# so that each subsystem owns its own tests/tools/bench/fuzz folder.
macro(vc_add_subdirectories)
    file(GLOB _vc_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _vc_children)
    foreach(_child ${_vc_children})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
           AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
            add_subdirectory(${_child})
        endif()
    endforeach()
endmacro()

# vc_install_program(TARGET): makes TARGET one of the installed programs: it goes to bin/,
# knows the project version (VC_VERSION, for its --version), and packaging/ generates its
# manual page (help2man, from its --help) and its bash completion (from the same text).
# A program may add packaging/man/TARGET.h2m for the sections --help does not hold
# (FILES, EXAMPLES, SEE ALSO).
include(GNUInstallDirs)
set_property(GLOBAL PROPERTY VC_PROGRAMS "")
# Where the installed programs find their shared files (the sample plan), relative to the
# installation prefix.
set(VC_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vellacorn-collector)

function(vc_install_program target)
    target_compile_definitions(${target} PRIVATE VC_VERSION="${PROJECT_VERSION}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set_property(GLOBAL APPEND PROPERTY VC_PROGRAMS ${target})
endfunction()
