# Cross build of nuruka.exe for 64-bit Windows with Debian's mingw-w64 GCC
# (package g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-win -DNURUKA_TESTS=OFF \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The C++ runtime, libgcc and winpthread are linked in statically, so
# nuruka.exe runs on a bare Windows with only its system DLLs.  The CP932
# texts need nothing extra: the build converts them on the build machine, as
# for every compiler (cmake/cp932_texts.cmake, with the build machine's
# Python 3).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NURUKA_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model gives the whole C++ thread library; Debian's default
# alternative is the win32 one, which works too.
find_program(CMAKE_CXX_COMPILER
  NAMES ${NURUKA_MINGW_TRIPLE}-g++-posix ${NURUKA_MINGW_TRIPLE}-g++
  REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${NURUKA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
