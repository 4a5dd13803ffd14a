# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so std::thread works).
# Each program links libgcc, libstdc++ and winpthread statically and runs on its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVALIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVALIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVALIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVALIN_MINGW_PREFIX}-windres)

# Libraries and headers of the target only; programs (ninja, the host's tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVALIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
