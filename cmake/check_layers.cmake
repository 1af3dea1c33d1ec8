# Fails when a layer includes a header of a layer it must not stand on:
# nothing under client/ includes server/, and the wire (link/) includes
# neither program's code. Run at configure time and as a test:
#   cmake -DROOT=<source dir> -P check_layers.cmake
if(NOT ROOT)
  set(ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
set(_rules
  "client|server/"
  "link|server/"
  "link|client/")
set(_faults "")
foreach(rule ${_rules})
  string(REPLACE "|" ";" _parts "${rule}")
  list(GET _parts 0 _folder)
  list(GET _parts 1 _forbidden)
  file(GLOB_RECURSE _files "${ROOT}/${_folder}/*.h" "${ROOT}/${_folder}/*.cpp")
  foreach(f ${_files})
    file(STRINGS "${f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${_forbidden}")
    foreach(line ${_lines})
      file(RELATIVE_PATH _rel "${ROOT}" "${f}")
      string(APPEND _faults "  ${_rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(_faults)
  message(FATAL_ERROR "Layer rule broken (client/ must not include server/, link/ neither program):\n${_faults}")
endif()
