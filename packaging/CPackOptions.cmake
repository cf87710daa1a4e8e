# Read by cpack when it runs: KORVANE_PACKAGE_COMPRESSION in the environment chooses the package's
# compression (none for a package made only to be looked into, as the test suite does).
if(DEFINED ENV{KORVANE_PACKAGE_COMPRESSION})
    set(CPACK_DEBIAN_COMPRESSION_TYPE $ENV{KORVANE_PACKAGE_COMPRESSION})
endif()

# What each file of the package is, as the Debian generator reads it (see file-types.sh); set here, the
# generator does not look for file(1) itself.
set(FILE_EXECUTABLE ${CMAKE_CURRENT_LIST_DIR}/file-types.sh)
