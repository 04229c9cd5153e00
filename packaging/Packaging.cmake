# Installs Trovella Tool the way a Linux desktop program is laid out and builds its Debian package.
#
#   cmake --install build --prefix P     P/bin/trovella, its desktop entry and its icons
#   cmake --build build && cd build && cpack   build/trovella_2.0.0_<arch>.deb (needs dpkg-shlibdeps)
#
# cpack and `make install` package and install what the last build made: they never start a build
# themselves, so the package test can run beside other tests without building the tree again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The executable's own install rule lives beside its target (src/CMakeLists.txt); nothing else that a
# build makes (static libraries, headers, tests, trovella_mklib) is installed.

set(TROVELLA_RESOURCES ${PROJECT_SOURCE_DIR}/src/resources)

install(FILES ${TROVELLA_RESOURCES}/desktop/trovella.desktop DESTINATION share/applications)

# The PNGs are committed; regenerate them from Icons::icon("APP") with
#   build/trovella_mkicons src/resources/icons      (a test checks them with --check)
set(TROVELLA_ICON_SIZES 16 32 48 64 128 256)
foreach(size IN LISTS TROVELLA_ICON_SIZES)
    install(FILES ${TROVELLA_RESOURCES}/icons/trovella-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME trovella.png)
endforeach()

add_executable(trovella_mkicons ${CMAKE_CURRENT_LIST_DIR}/mkicons.cpp)
target_link_libraries(trovella_mkicons PRIVATE trovella_common_gui)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trovella)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trovella Tool developers")
set(CPACK_PACKAGE_CONTACT "Trovella Tool developers <developers@trovella.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal library of reusable source-code snippets")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME trovella)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Trovella Tool developers <developers@trovella.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://trovella.example.org")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary above is the first line of the package's description; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Trovella Tool keeps a programmer's code snippets in one library file: a tree
of items, each with its code, notes, a usage text, attached files stored in
the library and bookmarks. Subtrees can be exported to exchange files and
imported under any item of the same or another library.")

include(CPack)
