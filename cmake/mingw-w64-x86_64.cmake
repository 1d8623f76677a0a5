# SPDX-License-Identifier: GPL-2.0-or-later
# Builds for 64-bit Windows with Debian's mingw-w64 and runs the tests under
# Wine:
#
#   cmake -S . -B build-win64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win64 -j2 && ctest --test-dir build-win64
#
# With -DLUMARO_WINDOWS_ENGINE=$(bash scripts/windows-engine.sh) such a build
# links a Windows build of the engine and holds the engine-bound libraries and
# their tests too (tests/engine/); without it the engine-free libraries
# (platform, logging, configuration paths) and their tests, linked against a
# test-only stand-in for the few engine functions they call
# (tests/unit/engine_stand_in.cpp). With -DLUMARO_WINDOWS_QT=$(bash
# scripts/windows-qt.sh) as well, the program too: lumaro.exe, the folder a
# Windows user unpacks, and the whole program's tier (tests/windows/);
# scripts/windows-zip.sh makes that build and the zip.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: std::thread and std::mutex need it.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically, the programs run without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# pkg-config must not offer the build machine's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Tests run under Wine in a prefix of their own, made by the first test
# (wine_prefix) and owned by the user 李雷, so that every path the tests meet
# runs through a user folder that is not ASCII (C:\users\李雷\...). Wine
# needs no display: DISPLAY is unset so that it never tries to open X.
find_program(LUMARO_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine
             NO_CMAKE_FIND_ROOT_PATH)
find_program(LUMARO_WINESERVER NAMES wineserver64 wineserver
             PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(LUMARO_WINE64)
  set(LUMARO_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
      "The Wine prefix the tests make and run in")
  set(LUMARO_WINE_USER "李雷")
  # Wine reads the user name (and every Unix path) in the locale's character
  # set: without UTF-8 the name becomes a different one. Without the .NET and
  # HTML engines and desktop menu entries the prefix is made faster and
  # nothing is written outside it.
  set(LUMARO_WINE_ENVIRONMENT
      "LC_ALL=C.UTF-8" "WINEPREFIX=${LUMARO_WINEPREFIX}" "WINEDEBUG=-all"
      "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d"
      "USER=${LUMARO_WINE_USER}")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env -u DISPLAY -u WAYLAND_DISPLAY ${LUMARO_WINE_ENVIRONMENT} ${LUMARO_WINE64})
endif()
