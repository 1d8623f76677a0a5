# SPDX-License-Identifier: GPL-2.0-or-later
# The program's Windows icon from its SVG: the sizes Windows shows (lists,
# the task bar, Explorer's large icons), drawn by librsvg, put together by
# ImageMagick. Arguments: SVG, ICO, RSVG, CONVERT.
get_filename_component(folder ${ICO} DIRECTORY)
set(pngs "")
foreach(side IN ITEMS 16 24 32 48 64 256)
  set(png ${folder}/lumaro-${side}.png)
  execute_process(COMMAND ${RSVG} -w ${side} -h ${side} -o ${png} ${SVG}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "rsvg-convert could not draw ${SVG} at ${side} pixels")
  endif()
  list(APPEND pngs ${png})
endforeach()
execute_process(COMMAND ${CONVERT} ${pngs} ${ICO} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ImageMagick could not make ${ICO}")
endif()
file(REMOVE ${pngs})
