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

# The layer order (VC_LAYERS, set in CMakeLists.txt) is checked when the project is
# configured and again whenever a C++ file of a layer folder changes: every target
# waits for the check, so an upward include fails the build before anything compiles.
include(${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake)

function(_vc_collect_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(child ${children})
        _vc_collect_targets(${child} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(vc_enforce_layers)
    vc_check_layers(${PROJECT_SOURCE_DIR} "${VC_LAYERS}")
    # Files added or removed reconfigure the project, so the list stays whole.
    set(patterns "")
    foreach(layer IN LISTS VC_LAYERS)
        string(REPLACE " " ";" dirs "${layer}")
        foreach(dir IN LISTS dirs)
            list(APPEND patterns ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
        endforeach()
    endforeach()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS LIST_DIRECTORIES false ${patterns})
    string(REPLACE ";" "|" layers "${VC_LAYERS}")
    set(stamp ${PROJECT_BINARY_DIR}/layers.checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DVC_ROOT=${PROJECT_SOURCE_DIR} -DVC_LAYERS=${layers}
                -DVC_STAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
        DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
        COMMENT "Checking includes against the layer order"
        VERBATIM)
    add_custom_target(vc_layers DEPENDS ${stamp})
    _vc_collect_targets(${PROJECT_SOURCE_DIR} targets)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            add_dependencies(${t} vc_layers)
        endif()
    endforeach()
endfunction()
