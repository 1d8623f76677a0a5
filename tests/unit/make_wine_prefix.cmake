# SPDX-License-Identifier: GPL-2.0-or-later
# Makes a fresh Wine prefix for the test run: cmake -DWINE64=... -DPREFIX=...
# -DENVIRONMENT="VAR=value;..." -P make_wine_prefix.cmake
file(REMOVE_RECURSE "${PREFIX}")
string(TIMESTAMP started "%s")
execute_process(
  COMMAND env -u DISPLAY -u WAYLAND_DISPLAY ${ENVIRONMENT} ${WINE64} wineboot --init
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(TIMESTAMP finished "%s")
math(EXPR seconds "${finished} - ${started}")
if(NOT result EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
  message(FATAL_ERROR "wineboot failed (${result}):\n${output}")
endif()
message(STATUS "Wine prefix ${PREFIX} made in ${seconds} s")
