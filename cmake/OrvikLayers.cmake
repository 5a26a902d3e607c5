# SPDX-License-Identifier: GPL-3.0-or-later
# The layers of the player, each a library:
#
#   orvik_formats   src/formats   file formats and pure rules; no Qt at all
#   orvik_device    src/device    the device contract: MediaDevice.h, Error.h, FileName.h; links formats
#   orvik_toolkit   src/toolkit   widgets and services; links formats and device
#   orvik_media     src/media     the audio device; links formats and device, no widgets
#   orvik_forms     src/forms     the windows; links toolkit (reaches sound only by the contract)
#   orvik_desktop   src/desktop   MPRIS, drops, single instance; links forms
#   app             src/app       the program: links everything
#
# A layer's own folder is a private include directory. What other layers may include are
# its public headers, which a target sees only by linking the layer: they are linked into
# build/include/<target>/<prefix>/, so "toolkit/Slider.h" keeps its spelling. A public
# header can include only public headers (its own folder is not on its users' path).
# The test "layers_includes" (cmake/CheckLayers.cmake) refuses an include of a layer above or
# beside, of a header the desktop may not take from the windows or the toolkit, and of a Qt
# module the layer may not use; orvik_qt_modules() has the compiler refuse the last as well.

# orvik_layer(TARGET PREFIX prefix [HEADERS h...] [PRIVATE h...])
# Makes the headers of the current folder the target's public headers under PREFIX: HEADERS
# when given, else every header of the folder except those named PRIVATE.
function(orvik_layer target)
  cmake_parse_arguments(L "" "PREFIX" "HEADERS;PRIVATE" ${ARGN})
  if(NOT L_HEADERS)
    file(GLOB L_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.h)
    if(L_PRIVATE)
      list(REMOVE_ITEM L_HEADERS ${L_PRIVATE})
    endif()
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${L_PREFIX})
  foreach(header ${L_HEADERS})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${L_PREFIX}/${header} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} PUBLIC ${root})
  endif()
  set_property(TARGET ${target} PROPERTY ORVIK_PUBLIC_HEADERS ${L_HEADERS})
endfunction()

# orvik_qt_headers(VAR): Qt's include folder, the one that holds QtCore/.
function(orvik_qt_headers out)
  get_target_property(includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  foreach(folder ${includes})
    if(IS_DIRECTORY ${folder}/QtCore)
      set(${out} ${folder} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no QtCore/ in the include folders of Qt6::Core: ${includes}")
endfunction()

# orvik_qt_modules(TARGET Core [module...]): the target's own sources can use the headers of
# these Qt modules only. Qt's include folder is on the path of every target that links Qt
# Core, so <QtWidgets/QWidget> is found there too; but every header of a module includes
# its Qt<Module>/qt<module>global.h first, and for each module not named a folder ahead of
# Qt's on the target's path holds one that stops the build.
function(orvik_qt_modules target)
  orvik_qt_headers(qt)
  set(guard ${PROJECT_BINARY_DIR}/include/${target}-qt-modules)
  file(REMOVE_RECURSE ${guard})
  file(GLOB globals RELATIVE ${qt} ${qt}/Qt*/qt*global.h)
  string(REPLACE ";" " " allowed "${ARGN}")
  foreach(global ${globals})
    string(REGEX REPLACE "^Qt([A-Za-z]+)/.*" "\\1" module ${global})
    if(NOT module IN_LIST ARGN)
      file(WRITE ${guard}/${global} "#error \"${target} may use Qt ${allowed} only, not Qt ${module}\"\n")
    endif()
  endforeach()
  target_include_directories(${target} BEFORE PRIVATE ${guard})
endfunction()
