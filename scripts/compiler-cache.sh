# Sourced by the build scripts: compiles through ccache when it is installed,
# with paths taken relative to the checkout so that another clone of the same
# sources reuses the cache.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
