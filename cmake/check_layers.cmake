# Fails when a layer includes a header of a layer it must not stand on:
# nothing under client/ includes server/, and the wire (link/) includes
# neither program's code. Inside client/, the floors: the session and the
# form room (client/session/, client/forms/) stand on no room but each
# other and the order core, and no file outside the shell (client/shell/,
# the top floor that opens the rooms) includes a shell header or reaches
# the main window (`mainForm`); tests, which play the person at the
# program, stand above every floor. Include circles inside the client are
# checked by check_include_circles.cmake, run from here. Run at configure
# time and as a test (layer_includes):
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
file(GLOB_RECURSE _client_files "${ROOT}/client/*.h" "${ROOT}/client/*.cpp")
foreach(f ${_client_files})
  file(RELATIVE_PATH _rel "${ROOT}" "${f}")
  if(_rel MATCHES "/tests/" OR _rel MATCHES "^client/shell/")
    continue()
  endif()
  file(STRINGS "${f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"client/shell/|(^|[^A-Za-z0-9_])mainForm([^A-Za-z0-9_]|$)")
  foreach(line ${_lines})
    string(APPEND _faults "  ${_rel} (the shell is the top floor): ${line}\n")
  endforeach()
  if(_rel MATCHES "^client/(forms|session)/")
    file(STRINGS "${f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"client/")
    foreach(line ${_lines})
      if(NOT line MATCHES "\"client/(forms|session|orders/core)/")
        string(APPEND _faults "  ${_rel} (the bottom floor): ${line}\n")
      endif()
    endforeach()
  endif()
endforeach()
if(_faults)
  message(FATAL_ERROR "Layer rule broken (client/ must not include server/, link/ neither program; the client's floors):\n${_faults}")
endif()

# Files of the client that include each other (in a circle) fail as well.
include(${CMAKE_CURRENT_LIST_DIR}/check_include_circles.cmake)
