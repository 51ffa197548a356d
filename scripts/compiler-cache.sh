# Sourced by the build scripts. ccache hashes paths under the checkout relative to it and leaves the build folder
# out of the hash, so a clone at another path reuses what an earlier one compiled; it accepts the precompiled test
# header's time macros and definitions as they stand, so test objects are cached too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
