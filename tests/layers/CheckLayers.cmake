cmake_minimum_required(VERSION 3.20)
# The layer rule: only src/storage and src/app include a storage header or sqlite3.h; everything above
# reaches the library through src/app. Run as `cmake -DSOURCE_DIR=<repo> -P CheckLayers.cmake`.
# A file that breaks the rule fails the check unless it is one of those below, which still take storage
# types and are on their way through the application layer; the list only shrinks.
set(on_the_way
    src/mainwindow/frmTrovella.h
    src/mainwindow/frmTrovella_Search.cpp
    src/mklib.cpp
    src/panes/SearchPane.cpp
    src/panes/SearchPane.h
    src/panes/SearchWorker.cpp
    src/panes/SearchWorker.h
    src/panes/ctlCodeDetails.h)

file(GLOB storage_headers RELATIVE ${SOURCE_DIR}/src/storage ${SOURCE_DIR}/src/storage/*.h)
list(APPEND storage_headers sqlite3.h)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(faults "")
set(stale "")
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
    list(FIND on_the_way ${source} listed)
    if(found AND listed EQUAL -1)
        string(REPLACE ";" ", " found "${found}")
        string(APPEND faults "  ${source} includes ${found}\n")
    elseif(NOT found AND NOT listed EQUAL -1)
        string(APPEND stale "  ${source}\n")
    endif()
endforeach()
if(stale)
    message(WARNING "These files keep the layer rule now; take them off the list in CheckLayers.cmake:\n${stale}")
endif()
if(faults)
    message(FATAL_ERROR "Only src/storage and src/app may include a storage header or sqlite3.h; reach the "
                        "library through src/app (CodeLibrary, or a narrow interface such as BookmarkSource):\n"
                        "${faults}")
endif()
message(STATUS "layer rule kept")
