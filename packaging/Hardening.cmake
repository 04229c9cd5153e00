# Builds every program with the hardening that Debian's packages get from dpkg-buildflags
# (DEB_BUILD_MAINT_OPTIONS=hardening=+all): stack protector, fortified libc calls, format checks,
# a position-independent executable and read-only relocations bound at start (relro, bindnow).
#
# Sanitizer and fuzzer builds leave it out: ASan replaces the libc calls that fortification checks.
option(TROVELLA_HARDEN "Build with the hardening flags of Debian's packages" ON)
if(NOT TROVELLA_HARDEN OR TROVELLA_SANITIZE OR TROVELLA_FUZZ)
    return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# Fortification needs the optimiser; a Debug build would only warn about it.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)
