# Compiles through ccache (Debian package ccache, installed when missing):
# a build of sources already compiled on this machine, in this clone or in
# another (a rerun of CI on a fresh clone), takes their objects from the
# cache instead of compiling them again.  The scripts under tools/ that
# build with cmake source it after need.sh; it applies to every build
# folder configured afterwards (CMake takes CMAKE_<LANG>_COMPILER_LAUNCHER
# from the environment when it first configures a folder).
need ccache=ccache
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
# Hits across clones: paths under the checkout are hashed relative to it,
# and the working directory is not hashed.
CCACHE_BASEDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export CCACHE_BASEDIR CCACHE_NOHASHDIR=1
