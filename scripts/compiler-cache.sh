# Sourced by the build scripts. ccache hashes paths under the checkout relative to it and leaves the build folder
# out of the hash, so a clone at another path reuses what an earlier one compiled; it trusts the contents of a
# fresh clone's just-written headers instead of refusing them for their new times.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime}"
