# SPDX-License-Identifier: GPL-2.0-or-later
# The Qt of a Windows build: the static Qt 5 that scripts/windows-qt.sh
# builds from Debian's qtbase sources (LUMARO_WINDOWS_QT), with its Windows
# platform plugin linked in. It has no SVG module: on Windows the icon is the
# program's icon resource, which Qt's windows take on their own. Defines
# what LumaroQt.cmake defines, but lumaro-qt-svg and lumaro-qt-test.
set(Qt5_DIR ${LUMARO_WINDOWS_QT}/lib/cmake/Qt5 CACHE PATH "" FORCE)
find_package(Qt5 5.15 QUIET COMPONENTS Core Gui Widgets)
if(NOT Qt5_FOUND OR NOT TARGET Qt5::GuiPrivate
   OR NOT TARGET Qt5::QWindowsIntegrationPlugin)
  message(FATAL_ERROR "${LUMARO_WINDOWS_QT} holds no Qt 5 for Windows with "
          "its platform headers and Windows plugin: make it again with "
          "scripts/windows-qt.sh")
endif()
set(LUMARO_QT_MAJOR_USED 5 CACHE INTERNAL "The Qt major built with")
message(STATUS "lumaro builds with Qt ${Qt5_VERSION} for Windows")

add_library(lumaro-qt INTERFACE)
target_link_libraries(lumaro-qt INTERFACE Qt5::Core Qt5::Gui Qt5::Widgets)
add_library(lumaro-qt-private INTERFACE)
target_link_libraries(lumaro-qt-private INTERFACE Qt5::GuiPrivate)
# A static Qt finds its platform plugin only when the program names it
# (display/windows_platform_plugin.cpp).
add_library(lumaro-qt-platform-plugin INTERFACE)
target_link_libraries(lumaro-qt-platform-plugin INTERFACE
                      Qt5::QWindowsIntegrationPlugin)
