#!/bin/sh
# precompile-header.sh <header> <output> <compiler> <flags...>
# Precompiles the header for clang, reading it from standard input and writing to standard output from the root
# folder: clang records the input's name, the output's folder and the working folder in a precompiled header, and
# this way none of them is a path of the checkout or of the build folder. Writes through a temporary file, so a
# failed run leaves no half file behind.
set -eu
header=$1
output=$2
shift 2
cd /
"$@" -Xclang -fno-pch-timestamp -x c++-header - -o - <"$header" >"$output.tmp"
mv "$output.tmp" "$output"
