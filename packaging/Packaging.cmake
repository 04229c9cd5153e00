# Installs Trovella Tool the way a Linux desktop program is laid out and builds its Debian package.
#
#   cmake --install build --prefix P     P/bin/trovella, its desktop entry, AppStream metainfo, icons
#                                        and manual page
#   cmake --build build && cd build && cpack   build/trovella_2.0.0-1_<arch>.deb (needs dpkg-shlibdeps)
#
# cpack and `make install` package and install what the last build made: they never start a build
# themselves, so the package test can run beside other tests without building the tree again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The executable's own install rule lives beside its target (src/CMakeLists.txt); nothing else that a
# build makes (static libraries, headers, tests, trovella_mklib) is installed.

set(TROVELLA_RESOURCES ${PROJECT_SOURCE_DIR}/src/resources)

# The desktop entry, the metainfo and QGuiApplication::desktopFileName() share this reverse-DNS name.
set(TROVELLA_APP_ID org.example.trovella)
install(FILES ${TROVELLA_RESOURCES}/desktop/${TROVELLA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${TROVELLA_RESOURCES}/desktop/${TROVELLA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
# Exchange files get a MIME type of their own, so that a file manager opens them with the program.
install(FILES ${TROVELLA_RESOURCES}/desktop/${TROVELLA_APP_ID}.mime.xml DESTINATION share/mime/packages
        RENAME ${TROVELLA_APP_ID}.xml)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/trovella.bash-completion DESTINATION share/bash-completion/completions
        RENAME trovella)

# Manual pages and the Debian changelog go compressed with gzip -9n (no name, no time stamp), the way
# Debian's tools leave them; the build makes them so that install and cpack find them ready.
find_program(TROVELLA_GZIP gzip REQUIRED)
set(TROVELLA_DEB_RELEASE 1)
set(TROVELLA_DEB_VERSION ${PROJECT_VERSION}-${TROVELLA_DEB_RELEASE})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
               @ONLY)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/trovella.1.gz
    COMMAND ${TROVELLA_GZIP} -9n -c ${CMAKE_CURRENT_LIST_DIR}/trovella.1 > trovella.1.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/trovella.1
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging
    VERBATIM)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
    COMMAND ${TROVELLA_GZIP} -9n -c changelog.Debian > changelog.Debian.gz
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging
    VERBATIM)
add_custom_target(trovella_docs ALL
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/trovella.1.gz ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/trovella.1.gz DESTINATION share/man/man1)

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
# The package's own documents and the stripped program are put into the staging tree by this script;
# a plain install is left without them.
set(CPACK_STRIP_FILES OFF)
set(TROVELLA_DEB_STAGING_SCRIPT ${CMAKE_BINARY_DIR}/packaging/DebStaging.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/DebStaging.cmake.in ${TROVELLA_DEB_STAGING_SCRIPT} @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${TROVELLA_DEB_STAGING_SCRIPT})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME trovella)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TROVELLA_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Trovella Tool developers <developers@trovella.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://trovella.example.org")
# dpkg-shlibdeps adds the libraries the program links; Qt loads its platform plugins at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# The summary above is the first line of the package's description; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Trovella Tool keeps a programmer's code snippets in one library file: a tree
of items, each with its code, notes, a usage text, attached files stored in
the library and bookmarks. Subtrees can be exported to exchange files and
imported under any item of the same or another library.")

include(CPack)
