# Cross-compiles the Windows console build on a Debian host with the MinGW-w64
# toolchain (package g++-mingw-w64-x86-64-posix) and runs what it builds under
# wine: test discovery, CTest and any test that starts the tool itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNPAK_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model: std::thread and std::mutex work with GoogleTest.
set(CMAKE_C_COMPILER ${TARNPAK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNPAK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNPAK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNPAK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the C++ runtime, libgcc and winpthread into every executable, so that
# tarnpak.exe runs on its own with nothing beside it but Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# A prefix of its own under the build tree keeps wine away from the user's
# ~/.wine and makes every build start from the same state; WINEDEBUG=-all
# keeps wine's own chatter out of the captured console text, and the empty
# overrides stop wine from offering to install its .NET and HTML runtimes,
# which a console program never needs and which would ask for a display.
# Debian's wine64 package alone puts its loader outside the PATH.
find_program(TARNPAK_WINE NAMES wine wine64 PATHS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${TARNPAK_WINE})
