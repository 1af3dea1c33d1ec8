# Fails when files of the client include each other, directly or in a
# circle. A header and its source count as one file (a.h, a.cpp: "a"), so
# a.cpp including b.h while b.h (or b.cpp) includes a.h is a circle too.
# Tests stand above every floor and are left out.
#
# A circle that cannot be broken at once may be listed below as the files
# it joins; it then counts as one file until it is broken (then its line
# goes). A new circle, or one that reaches past a listed group, fails.
# Run from check_layers.cmake (configure time and the test layer_includes),
# or alone:
#   cmake -DROOT=<source dir> -P check_include_circles.cmake
if(NOT ROOT)
  set(ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
set(_known_groups
  # none: every circle is broken
  )

# A file's node: its path without the extension, or its known group.
set(_group_index 0)
foreach(group ${_known_groups})
  string(REPLACE "|" ";" _members "${group}")
  foreach(m ${_members})
    set(_node_of_${m} "group${_group_index}")
  endforeach()
  math(EXPR _group_index "${_group_index} + 1")
endforeach()
macro(_node_of path out)
  string(REGEX REPLACE "\\.(h|cpp)$" "" _stem "${path}")
  if(DEFINED _node_of_${_stem})
    set(${out} "${_node_of_${_stem}}")
  else()
    set(${out} "${_stem}")
  endif()
endmacro()

file(GLOB_RECURSE _files RELATIVE "${ROOT}" "${ROOT}/client/*.h" "${ROOT}/client/*.cpp")
set(_nodes "")
foreach(f ${_files})
  if(f MATCHES "/tests/")
    continue()
  endif()
  _node_of("${f}" _from)
  list(APPEND _nodes "${_from}")
  file(STRINGS "${ROOT}/${f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"client/[^\"]+\"")
  foreach(line ${_lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" _inc "${line}")
    _node_of("${_inc}" _to)
    if(NOT _to STREQUAL _from AND NOT DEFINED _why_${_from}_${_to})
      list(APPEND _out_${_from} "${_to}")
      list(APPEND _in_${_to} "${_from}")
      set(_why_${_from}_${_to} "${f} includes ${_inc}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _nodes)
foreach(n ${_nodes})
  set(_is_node_${n} TRUE)
endforeach()

# Peel off the files that include nothing left, and those nothing left
# includes, until none can go: what stays stands in a circle (or between
# two).
set(_left ${_nodes})
set(_peeled TRUE)
while(_peeled)
  set(_peeled FALSE)
  set(_next "")
  foreach(n ${_left})
    set(_includes FALSE)
    foreach(t ${_out_${n}})
      if(DEFINED _is_node_${t} AND NOT DEFINED _gone_${t})
        set(_includes TRUE)
        break()
      endif()
    endforeach()
    set(_included FALSE)
    foreach(t ${_in_${n}})
      if(NOT DEFINED _gone_${t})
        set(_included TRUE)
        break()
      endif()
    endforeach()
    if(_includes AND _included)
      list(APPEND _next "${n}")
    else()
      set(_gone_${n} TRUE)
      set(_peeled TRUE)
    endif()
  endforeach()
  set(_left ${_next})
endwhile()

if(_left)
  set(_faults "")
  foreach(n ${_left})
    foreach(t ${_out_${n}})
      if(DEFINED _is_node_${t} AND NOT DEFINED _gone_${t})
        string(APPEND _faults "  ${_why_${n}_${t}}\n")
      endif()
    endforeach()
  endforeach()
  message(FATAL_ERROR "Client files include each other (a header and its source are one file):\n${_faults}")
endif()
