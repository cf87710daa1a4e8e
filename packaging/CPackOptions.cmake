# Read by cpack when it runs: KORVANE_PACKAGE_COMPRESSION in the environment chooses the package's
# compression (none for a package made only to be looked into, as the test suite does).
if(DEFINED ENV{KORVANE_PACKAGE_COMPRESSION})
    set(CPACK_DEBIAN_COMPRESSION_TYPE $ENV{KORVANE_PACKAGE_COMPRESSION})
endif()
