#!/bin/sh
# file(1) as CPack's Debian generator asks it what each file of the package is, with ";", "[" and "]"
# in its answers made "," "(" and ")". The generator reads the answers as a CMake list, in which those
# characters separate or group items. file(1) takes the header of the project template (bin/plenk.vat)
# for a dBase memo file and quotes its "first item": bytes of the sealed contents, which differ from
# build to build. One of those characters among them broke the list, and dpkg-shlibdeps was handed
# the bytes as the name of a program.
set -e
answer=$(file "$@")
printf '%s\n' "$answer" | tr ';[]' ',()'
