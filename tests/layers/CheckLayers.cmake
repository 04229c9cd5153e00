cmake_minimum_required(VERSION 3.20)
# The layer rule: only src/storage and src/app include a storage header or sqlite3.h; everything above
# reaches the library through src/app. Run as `cmake -DSOURCE_DIR=<repo> -P CheckLayers.cmake`.
# The build refuses a storage header above src/app by its include folders (the tst_layers_* probes);
# this check also finds sqlite3.h, which is on the system's include path for everyone.

file(GLOB storage_headers RELATIVE ${SOURCE_DIR}/src/storage ${SOURCE_DIR}/src/storage/*.h)
list(APPEND storage_headers sqlite3.h)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(faults "")
foreach(source ${sources})
    if(source MATCHES "^src/(storage|app)/")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    set(found "")
    foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
        if(header IN_LIST storage_headers)
            list(APPEND found ${header})
        endif()
    endforeach()
    if(found)
        string(REPLACE ";" ", " found "${found}")
        string(APPEND faults "  ${source} includes ${found}\n")
    endif()
endforeach()
if(faults)
    message(FATAL_ERROR "Only src/storage and src/app may include a storage header or sqlite3.h; reach the "
                        "library through src/app (CodeLibrary, or a narrow interface such as BookmarkSource):\n"
                        "${faults}")
endif()
message(STATUS "layer rule kept")
