# Refuses an include that points up the layer order. Every target sees the project root
# as its include path, so the compiler would accept "view/site_view.h" from board/; this
# check is what keeps the arrows pointing down.
#
# A file in folder D may include its own folder's headers and those of folders in lower
# layers; folders of one layer do not include each other. Includes whose first path
# component is not a layer folder ("support/...", Qt's, the system's) are not checked.
#
# Used two ways, with the same rule:
#   include(cmake/CheckLayers.cmake) and vc_check_layers(ROOT LAYERS) at configure time;
#   cmake -DVC_ROOT=... -DVC_LAYERS=a|b c|... -DVC_STAMP=... -P cmake/CheckLayers.cmake
#     as a build step, so an include added to an existing file fails the next build.
# LAYERS lists the layers bottom first; a layer of several folders names them separated
# by spaces ("survey site").

function(vc_check_layers root layers)
    set(rank 0)
    set(order "")
    foreach(layer IN LISTS layers)
        string(REPLACE " " ";" dirs "${layer}")
        foreach(dir IN LISTS dirs)
            set(_rank_${dir} ${rank})
        endforeach()
        string(REPLACE " " "/" shown "${layer}")
        list(APPEND order "${shown}")
        math(EXPR rank "${rank} + 1")
    endforeach()
    string(REPLACE ";" " < " order "${order}")

    set(problems "")
    foreach(layer IN LISTS layers)
        string(REPLACE " " ";" dirs "${layer}")
        foreach(dir IN LISTS dirs)
            file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/${dir}/*.cpp"
                 "${root}/${dir}/*.h")
            foreach(file IN LISTS files)
                file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
                foreach(line IN LISTS includes)
                    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1"
                                         target "${line}")
                    if(NOT DEFINED _rank_${target} OR target STREQUAL dir)
                        continue()
                    endif()
                    if(_rank_${target} LESS _rank_${dir})
                        continue()
                    endif()
                    # Only a refused include costs reading the whole file for its line.
                    file(READ "${file}" text)
                    string(FIND "${text}" "${line}" at)
                    string(SUBSTRING "${text}" 0 ${at} before)
                    string(REGEX MATCHALL "\n" breaks "${before}")
                    list(LENGTH breaks number)
                    math(EXPR number "${number} + 1")
                    file(RELATIVE_PATH shown "${root}" "${file}")
                    string(STRIP "${line}" line)
                    string(APPEND problems "  ${shown}:${number}: ${line} (${dir}/ may not "
                                           "include ${target}/)\n")
                endforeach()
            endforeach()
        endforeach()
    endforeach()
    if(problems)
        message(FATAL_ERROR "Includes against the layer order (a folder includes only its own "
                            "and lower layers' headers):\n${problems}Layer order, bottom first: "
                            "${order}\n(VC_LAYERS in CMakeLists.txt)")
    endif()
endfunction()

# The build step: check, then leave the stamp that tells the build it has passed.
if(CMAKE_SCRIPT_MODE_FILE AND VC_ROOT)
    string(REPLACE "|" ";" layers "${VC_LAYERS}")
    vc_check_layers("${VC_ROOT}" "${layers}")
    file(TOUCH "${VC_STAMP}")
endif()
