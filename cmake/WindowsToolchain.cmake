# Windows x86-64 from Debian: the mingw-w64 compilers with POSIX threads (std::thread needs them),
# the MinGW sysroot of Debian's packages, and the cross-built libraries of scripts/windows-deps
# (TRISEP_WIN_DEPS). Everything is linked statically, so the binaries depend on Windows' own DLLs
# only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_trisep_host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_trisep_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_trisep_host}-g++-posix)
set(CMAKE_RC_COMPILER ${_trisep_host}-windres)
set(CMAKE_AR ${_trisep_host}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_trisep_host}-ranlib CACHE FILEPATH "")

if(NOT TRISEP_WIN_DEPS AND DEFINED ENV{TRISEP_WIN_DEPS})
    set(TRISEP_WIN_DEPS "$ENV{TRISEP_WIN_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${_trisep_host} ${TRISEP_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRISEP_WIN_DEPS)

# GCC aligns the stack of Windows x64 to 16 bytes only, yet spills 32-byte AVX registers with
# aligned moves: the assembler turns every aligned vector move into an unaligned one.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
