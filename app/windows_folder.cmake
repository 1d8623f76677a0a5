# SPDX-License-Identifier: GPL-2.0-or-later
# The folder a Windows user unpacks and runs, and its zip: lumaro.exe beside the engine's
# DLLs, the engine's modules and data where lumaro looks for them
# (InstalledEngineFolders), the licences and a short readme. Made anew on
# each build, in a folder beside it that is then put in its place, so that
# nothing of an earlier layout stays. Arguments: EXE, ENGINE (the engine's
# dist/), QT (the Windows Qt, with its licences/), SOURCE (the tree),
# README (the configured readme), STRIP (the toolchain's strip), FOLDER.
set(making ${FOLDER}.making)
file(REMOVE_RECURSE ${making})
file(MAKE_DIRECTORY ${making})
# Without its debugging symbols: a third of the size.
execute_process(COMMAND ${STRIP} -o ${making}/lumaro.exe ${EXE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${STRIP} could not copy ${EXE}")
endif()
# The engine's own DLLs and helper programs; not the Qt 6 that its front-end
# libraries (the scripting and front-end API, which lumaro never loads) use.
file(GLOB engine_files ${ENGINE}/bin/*)
foreach(file IN LISTS engine_files)
  get_filename_component(name ${file} NAME)
  if(NOT name MATCHES "^(Qt6.*|obs-frontend-api|obs-scripting|lua51)\\.dll$")
    file(COPY ${file} DESTINATION ${making})
  endif()
endforeach()
file(COPY ${ENGINE}/obs-plugins DESTINATION ${making})
file(COPY ${ENGINE}/data/effects ${ENGINE}/data/obs-plugins
     DESTINATION ${making}/data)
file(MAKE_DIRECTORY ${making}/licences)
file(COPY_FILE ${SOURCE}/LICENSE ${making}/licences/GPL-2.0.txt)
if(NOT EXISTS ${QT}/licenses)
  message(FATAL_ERROR "${QT} has no licenses/: make it again with scripts/windows-qt.sh")
endif()
file(COPY ${QT}/licenses/ DESTINATION ${making}/licences/Qt)
file(COPY_FILE ${README} ${making}/README.txt)
file(REMOVE_RECURSE ${FOLDER})
file(RENAME ${making} ${FOLDER})
# And its zip, made beside and put in place: never a half zip by that name.
get_filename_component(parent ${FOLDER} DIRECTORY)
get_filename_component(name ${FOLDER} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name}.zip.making --format=zip ${name}
                WORKING_DIRECTORY ${parent} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${FOLDER}.zip could not be made")
endif()
file(RENAME ${FOLDER}.zip.making ${FOLDER}.zip)
