# SPDX-License-Identifier: GPL-2.0-or-later
# Qt 5 or Qt 6: the one place that chooses. By default the major that the
# installed engine's own plugins link, so that one process holds one Qt; set
# LUMARO_QT_MAJOR to 5 or 6 to choose. Defines, for the rest of the build:
#   lumaro-qt          Core, Gui and Widgets
#   lumaro-qt-private  Qt's platform headers (its native interface)
#   lumaro-qt-svg      the SVG renderer
#   lumaro-qt-test     QtTest
#   LUMARO_QT_MAJOR    5 or 6
# On Windows the one Qt is the static Qt 5 of scripts/windows-qt.sh
# (LumaroQtWindows.cmake).

# The Qt major that the engine's plugins in libdir link, or empty.
function(lumaro_engine_qt_major libdir result)
  file(GLOB plugins "${libdir}/obs-plugins/*.so")
  foreach(plugin IN LISTS plugins)
    file(STRINGS "${plugin}" linked REGEX "libQt[56]Core\\.so" LIMIT_COUNT 1)
    if(linked MATCHES "libQt([56])Core")
      set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} "" PARENT_SCOPE)
endfunction()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/LumaroQtWindows.cmake)
  return()
endif()

set(LUMARO_QT_MAJOR "" CACHE STRING
    "Qt major to build with (5 or 6); empty: the one the engine's plugins use")
set(lumaro_qt_major "${LUMARO_QT_MAJOR}")
if(NOT lumaro_qt_major)
  lumaro_engine_qt_major("${LIBOBS_LIBDIR}" lumaro_qt_major)
  if(lumaro_qt_major)
    message(STATUS "The engine's plugins use Qt ${lumaro_qt_major}")
  else()
    set(lumaro_qt_major 5)
  endif()
endif()
if(NOT lumaro_qt_major MATCHES "^[56]$")
  message(FATAL_ERROR "LUMARO_QT_MAJOR must be 5 or 6, not '${lumaro_qt_major}'")
endif()
# Read back by the Debian package's rules, for its Qt dependencies.
set(LUMARO_QT_MAJOR_USED ${lumaro_qt_major} CACHE INTERNAL "The Qt major built with")

# The Debian packages of each major: what building needs, and the Wayland
# platform plugin that running on Wayland needs.
set(lumaro_qt5_packages qtbase5-dev libqt5svg5-dev qtbase5-private-dev qtwayland5)
set(lumaro_qt6_packages qt6-base-dev qt6-svg-dev qt6-base-private-dev qt6-wayland)
if(lumaro_qt_major EQUAL 5)
  find_package(Qt5 5.15 QUIET COMPONENTS Core Gui Widgets Svg)
else()
  find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Widgets Svg)
endif()
# Qt's native interface (the X and Wayland connections it shares) and its
# platform windows (their real pixel size) are in Qt's platform headers.
if(NOT Qt${lumaro_qt_major}_FOUND OR NOT TARGET Qt${lumaro_qt_major}::GuiPrivate)
  string(JOIN " " packages ${lumaro_qt${lumaro_qt_major}_packages})
  message(FATAL_ERROR "lumaro is to build with Qt ${lumaro_qt_major}, and Qt "
          "${lumaro_qt_major} (with its SVG library and platform headers) was not "
          "found. On Debian, install it with:\n"
          "  sudo apt-get install --no-install-recommends ${packages}\n"
          "or choose the other major with -DLUMARO_QT_MAJOR=5 or 6.")
endif()

message(STATUS "lumaro builds with Qt ${Qt${lumaro_qt_major}_VERSION}")

add_library(lumaro-qt INTERFACE)
target_link_libraries(lumaro-qt INTERFACE Qt${lumaro_qt_major}::Core
                      Qt${lumaro_qt_major}::Gui Qt${lumaro_qt_major}::Widgets)
add_library(lumaro-qt-private INTERFACE)
target_link_libraries(lumaro-qt-private INTERFACE Qt${lumaro_qt_major}::GuiPrivate)
add_library(lumaro-qt-svg INTERFACE)
target_link_libraries(lumaro-qt-svg INTERFACE Qt${lumaro_qt_major}::Svg)

# QtTest, for the tests alone.
function(lumaro_find_qt_test)
  find_package(Qt${LUMARO_QT_MAJOR_USED} REQUIRED COMPONENTS Test)
  add_library(lumaro-qt-test INTERFACE)
  target_link_libraries(lumaro-qt-test INTERFACE Qt${LUMARO_QT_MAJOR_USED}::Test)
endfunction()
