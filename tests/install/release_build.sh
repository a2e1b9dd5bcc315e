#!/usr/bin/env bash
# Configures and builds a plain Release tree of the project, the one that
# gets installed and packaged (the sanitized test build is not shipped),
# configured for /usr as the packages are.
#     release_build.sh SOURCE_DIR BUILD_DIR GENERATOR C_COMPILER CXX_COMPILER
set -euo pipefail
source_dir=$1 build_dir=$2 generator=$3 c_compiler=$4 cxx_compiler=$5

cmake -S "$source_dir" -B "$build_dir" -G "$generator" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELM_BUILD_TESTS=OFF -DVELM_BUILD_BENCH=OFF \
    -DCMAKE_C_COMPILER="$c_compiler" -DCMAKE_CXX_COMPILER="$cxx_compiler" >/dev/null
cmake --build "$build_dir" --parallel 4
