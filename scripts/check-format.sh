#!/usr/bin/env bash
# Fails when a C++ source of the tree is not formatted as .clang-format says; `cmake --build <dir>
# --target format` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
