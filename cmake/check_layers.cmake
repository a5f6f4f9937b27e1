# Fails when a source folder includes a header of a folder of its own layer
# or above: the folders depend on each other in one direction only.
# Run as: cmake -DSRC=<src dir> -P check_layers.cmake
set(layers
  platform
  util
  context
  config
  "msgbase outbound"
  tic
  "hatch maint filefix announce status"
  run)
set(rank 0)
foreach(layer IN LISTS layers)
  math(EXPR rank "${rank} + 1")
  string(REPLACE " " ";" dirs "${layer}")
  foreach(dir IN LISTS dirs)
    set(rank_${dir} ${rank})
  endforeach()
endforeach()

set(errors "")
file(GLOB dirs RELATIVE ${SRC} ${SRC}/*)
foreach(dir IN LISTS dirs)
  if(NOT IS_DIRECTORY ${SRC}/${dir})
    continue()
  endif()
  if(NOT DEFINED rank_${dir})
    string(APPEND errors "  src/${dir}: a folder of no layer\n")
    continue()
  endif()
  file(GLOB files ${SRC}/${dir}/*.h ${SRC}/${dir}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
      if(target STREQUAL dir)
        continue()
      endif()
      if(NOT DEFINED rank_${target} OR NOT rank_${target} LESS rank_${dir})
        file(RELATIVE_PATH shown ${SRC}/.. ${file})
        string(APPEND errors "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Includes against the layer order\n"
                      "(platform, util, context, config, msgbase|outbound, tic, "
                      "hatch|maint|filefix|announce|status, run):\n${errors}")
endif()
