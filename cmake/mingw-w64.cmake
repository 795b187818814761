# Cross-compiling for Windows with Debian's mingw-w64, posix thread model
# (GoogleTest needs std::mutex; the plug-in itself uses Win32 primitives, and
# -static keeps winpthread out of its imports). Included by the two toolchain
# files, which set AMBRIX_MINGW_PROCESSOR (i686 or x86_64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${AMBRIX_MINGW_PROCESSOR})
set(AMBRIX_MINGW_TRIPLET ${AMBRIX_MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${AMBRIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AMBRIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${AMBRIX_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${AMBRIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_NM ${AMBRIX_MINGW_TRIPLET}-nm)
