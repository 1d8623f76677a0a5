# SPDX-License-Identifier: GPL-2.0-or-later
# The folder a Windows user unpacks and runs, and its zip: lumaro.exe beside the engine's
# DLLs, the engine's modules and data where lumaro looks for them
# (InstalledEngineFolders), the licences and notices and a short readme.
# Made anew on each build, in a folder beside it that is then put in its
# place, so that nothing of an earlier layout stays. Arguments: EXE, ENGINE
# (the engine's dist/), QT (the Windows Qt, with its licenses/), SOURCE (the
# tree), README (the configured readme), STRIP (the toolchain's strip),
# FOLDER.
set(making ${FOLDER}.making)
file(REMOVE_RECURSE ${making})
file(MAKE_DIRECTORY ${making})
# Without its debugging symbols: a third of the size.
execute_process(COMMAND ${STRIP} -o ${making}/lumaro.exe ${EXE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${STRIP} could not copy ${EXE}")
endif()

# Each engine file with the notice (data/windows-notices/NAME.txt) that
# covers it. A file that none names stops the build: a new package may bring
# a library whose notice the folder would then lack.
set(notice_of_file
  "^(obs\\.dll|libobs-(d3d11|opengl|winrt)\\.dll|obs-(ffmpeg-mux|amf-test|nvenc-test|qsv-test)\\.exe)$" libobs
  "^(avcodec|avdevice|avfilter|avformat|avutil|swresample|swscale)-[0-9]+\\.dll$" ffmpeg
  "^(ffmpeg|ffprobe)\\.exe$" ffmpeg
  "^libx264-[0-9]+\\.dll$" x264
  "^libcurl\\.dll$" curl
  "^zlib\\.dll$" zlib
  "^srt\\.dll$" srt
  "^librist\\.dll$" librist
  "^datachannel\\.dll$" datachannel
  "^w32-pthreads\\.dll$" w32-pthreads
  "^(image-source|obs-ffmpeg|obs-filters|obs-nvenc|obs-qsv11|obs-x264|win-capture|win-wasapi)\\.dll$" libobs)
set(notices ${SOURCE}/data/windows-notices)
function(require_notice file)
  get_filename_component(name ${file} NAME)
  set(rules ${notice_of_file})
  while(rules)
    list(POP_FRONT rules pattern notice)
    if(name MATCHES "${pattern}")
      if(NOT EXISTS ${notices}/${notice}.txt)
        message(FATAL_ERROR "${notices}/${notice}.txt, the notice for ${name}, is missing")
      endif()
      return()
    endif()
  endwhile()
  message(FATAL_ERROR "${file} has no notice: add its library's to ${notices}/ "
                      "and name the file in app/windows_folder.cmake")
endfunction()

# The engine's own DLLs and helper programs; not the Qt 6 that its front-end
# libraries (the scripting and front-end API, which lumaro never loads) use.
file(GLOB engine_files ${ENGINE}/bin/*)
foreach(file IN LISTS engine_files)
  get_filename_component(name ${file} NAME)
  if(NOT name MATCHES "^(Qt6.*|obs-frontend-api|obs-scripting|lua51)\\.dll$")
    require_notice(${file})
    file(COPY ${file} DESTINATION ${making})
  endif()
endforeach()
file(GLOB modules ${ENGINE}/obs-plugins/*)
foreach(file IN LISTS modules)
  require_notice(${file})
endforeach()
file(COPY ${ENGINE}/obs-plugins DESTINATION ${making})
file(COPY ${ENGINE}/data/effects ${ENGINE}/data/obs-plugins
     DESTINATION ${making}/data)

# lumaro's and libobs's GPL, the notices of the libraries the folder carries
# with the licence texts they name, and of Qt only what its LGPL-3 use
# needs: never its commercial agreement.
set(licences ${making}/licences)
file(MAKE_DIRECTORY ${licences}/Qt)
file(COPY_FILE ${SOURCE}/LICENSE ${licences}/GPL-2.0.txt)
file(COPY ${notices}/ DESTINATION ${licences})
foreach(name LICENSE.LGPLv3 LICENSE.LGPL3 LICENSE.GPL3 copyright)
  if(NOT EXISTS ${QT}/licenses/${name})
    message(FATAL_ERROR "${QT}/licenses/ has no ${name}: make it again with scripts/windows-qt.sh")
  endif()
  file(COPY_FILE ${QT}/licenses/${name} ${licences}/Qt/${name}.txt)
endforeach()
# Debian's copyright files name full texts by their paths on Debian; each
# one named must be in common-licenses\ (Debian's GPL and LGPL are version 3).
file(GLOB_RECURSE texts ${licences}/*.txt)
foreach(text IN LISTS texts)
  file(STRINGS ${text} lines REGEX "/usr/share/common-licenses/[A-Za-z0-9]")
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]" named "${lines}")
  foreach(path IN LISTS named)
    string(REPLACE "/usr/share/common-licenses/" "" name ${path})
    if(name MATCHES "^L?GPL$")
      string(APPEND name -3)
    endif()
    if(NOT EXISTS ${licences}/common-licenses/${name}.txt)
      message(FATAL_ERROR "${text} names ${path}, which ${notices}/common-licenses/ lacks")
    endif()
  endforeach()
endforeach()
# The readme's list of what is in the folder names every notice.
file(READ ${README} readme)
file(GLOB notice_files RELATIVE ${notices} ${notices}/*.txt)
foreach(name IN LISTS notice_files)
  string(FIND "${readme}" "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${README} does not name licences\\${name}")
  endif()
endforeach()
file(COPY_FILE ${README} ${making}/README.txt)

# The build's time on every file and folder: the engine's arrive with npm's
# fixed date (1985), which Explorer would show.
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${making}/*)
file(TOUCH ${entries} ${making})
string(TIMESTAMP built "%Y-%m-%d %H:%M:%S UTC" UTC)

file(REMOVE_RECURSE ${FOLDER})
file(RENAME ${making} ${FOLDER})
# And its zip, made beside and put in place: never a half zip by that name.
# All of its entries dated alike.
get_filename_component(parent ${FOLDER} DIRECTORY)
get_filename_component(name ${FOLDER} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name}.zip.making --format=zip
                        --mtime=${built} ${name}
                WORKING_DIRECTORY ${parent} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${FOLDER}.zip could not be made")
endif()
file(RENAME ${FOLDER}.zip.making ${FOLDER}.zip)
