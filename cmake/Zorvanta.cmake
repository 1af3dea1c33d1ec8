# Shared settings and helpers for every layer of the tree.

# The C++20 <chrono> of libstdc++ spells the micro sign of its duration
# suffixes as a universal character name, which code page 950 cannot hold, so
# no file that includes it would compile with Big5 literals. A copy of the
# header with an ASCII "us" in its place is made at configure time and found
# before the compiler's own.
set(ZORVANTA_COMPAT_INCLUDE ${CMAKE_BINARY_DIR}/compat-include)
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  if(EXISTS "${dir}/chrono" AND NOT ZORVANTA_CHRONO_SOURCE)
    set(ZORVANTA_CHRONO_SOURCE "${dir}/chrono")
  endif()
endforeach()
if(ZORVANTA_CHRONO_SOURCE)
  file(READ "${ZORVANTA_CHRONO_SOURCE}" _chrono)
  string(FIND "${_chrono}" "\\u00b5s" _micro)
  if(NOT _micro EQUAL -1)
    string(REPLACE "\\u00b5s" "us" _chrono "${_chrono}")
    # Written only when it differs: a new time stamp on every configure
    # would make every file (and the precompiled headers) build again.
    file(WRITE "${CMAKE_BINARY_DIR}/chrono.new" "${_chrono}")
    file(MAKE_DIRECTORY "${ZORVANTA_COMPAT_INCLUDE}")
    file(COPY_FILE "${CMAKE_BINARY_DIR}/chrono.new" "${ZORVANTA_COMPAT_INCLUDE}/chrono" ONLY_IF_DIFFERENT)
  endif()
endif()

# The linker: lld when the compiler can drive it (a sanitized test program
# links in half the time of the default linker), else the compiler's own.
# ZORVANTA_LINKER names another (-fuse-ld=<name>) or "default".
set(ZORVANTA_LINKER "auto" CACHE STRING "Linker for -fuse-ld (auto: lld when present; default: the compiler's)")
if(ZORVANTA_LINKER STREQUAL "auto")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" ZORVANTA_HAVE_LLD)
  if(ZORVANTA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
elseif(NOT ZORVANTA_LINKER STREQUAL "default")
  add_link_options(-fuse-ld=${ZORVANTA_LINKER})
endif()

# Precompiled headers. Most of a sanitized compile is the optimiser's, but
# every file also parses the same standard headers (and every test file
# GoogleTest) again: they are parsed once per build into one precompiled
# header for the layers and programs ("lib") and one for the test programs
# ("tests"), which every target of ours reuses. They hold only the standard
# library and GoogleTest: headers of our own would make every file rebuild
# when one of them changes, and they save little more. Targets built with
# other flags (the window toolkit's UTF-8 sources) parse their headers
# themselves. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off.
set(ZORVANTA_PCH_lib
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <filesystem> <fstream> <functional> <iterator> <map> <memory> <mutex>
  <optional> <set> <sstream> <stdexcept> <string> <string_view> <thread>
  <unordered_map> <utility> <vector>)
set(ZORVANTA_PCH_tests ${ZORVANTA_PCH_lib} <gtest/gtest.h>)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  # ccache caches files compiled with a precompiled header only when told
  # that the header's macros and time stamps may be taken as they are.
  set(_sloppiness "$ENV{CCACHE_SLOPPINESS}")
  foreach(s pch_defines time_macros include_file_mtime include_file_ctime)
    if(NOT _sloppiness MATCHES "${s}")
      string(APPEND _sloppiness ",${s}")
    endif()
  endforeach()
  string(REGEX REPLACE "^," "" _sloppiness "${_sloppiness}")
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=${_sloppiness} ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=${_sloppiness} ${CCACHE_PROGRAM})
endif()

# zorvanta_use_pch(<target> lib|tests): the target reuses that precompiled
# header (made on first use; a later call replaces an earlier one).
function(zorvanta_use_pch target kind)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  set(provider zorvanta_pch_${kind})
  if(NOT TARGET ${provider})
    set(empty ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
    file(GENERATE OUTPUT ${empty} CONTENT "// Compiles the precompiled header ${kind}.\n")
    add_library(${provider} OBJECT ${empty})
    zorvanta_target_options(${provider})
    if(kind STREQUAL "tests")
      target_link_libraries(${provider} PRIVATE GTest::gtest)
    endif()
    target_precompile_headers(${provider} PRIVATE ${ZORVANTA_PCH_${kind}})
  endif()
  if(NOT target STREQUAL provider)
    set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${provider})
    add_dependencies(${target} ${provider})
  endif()
endfunction()

# Options every target of ours gets. The program's text is Big5: narrow string
# literals are turned into code page 950 at compile time.
function(zorvanta_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<COMPILE_LANGUAGE:CXX>:-fexec-charset=CP950>)
  if(EXISTS "${ZORVANTA_COMPAT_INCLUDE}/chrono")
    target_include_directories(${target} SYSTEM BEFORE PRIVATE ${ZORVANTA_COMPAT_INCLUDE})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  if(NOT target MATCHES "^zorvanta_pch_")
    zorvanta_use_pch(${target} lib)
  endif()
endfunction()

# zorvanta_layer(<name> SOURCES ... [DEPS ...])
# One static library per layer: zorvanta_<name>.
function(zorvanta_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(zorvanta_${name} STATIC ${L_SOURCES})
  zorvanta_target_options(zorvanta_${name})
  if(L_DEPS)
    target_link_libraries(zorvanta_${name} PUBLIC ${L_DEPS})
  endif()
endfunction()

# zorvanta_tests(<target> SOURCES ... DEPS ...)
# A GoogleTest program whose tests CTest runs one by one (so ctest -j spreads them).
function(zorvanta_tests target)
  if(NOT ZORVANTA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  zorvanta_target_options(${target})
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main)
  zorvanta_use_pch(${target} tests)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

# The same options without the Big5 execution character set: for sources
# whose literals belong to a window toolkit (UTF-8 / UTF-16), which convert
# every text crossing into the toolkit explicitly.
function(zorvanta_target_options_utf8 target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(EXISTS "${ZORVANTA_COMPAT_INCLUDE}/chrono")
    target_include_directories(${target} SYSTEM BEFORE PRIVATE ${ZORVANTA_COMPAT_INCLUDE})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# zorvanta_link_tables(<target> [SERVER] [CLIENT])
# Links every table of the schema into a program (with SERVER also the
# server's own tables, with CLIENT the terminal's own local tables): the
# tables register from static descriptors that
# nothing refers to, so the whole libraries are linked. The override keeps
# them whole also where another layer brings the schema in as a plain
# dependency (CMake refuses one library with two link features otherwise).
function(zorvanta_link_tables target)
  cmake_parse_arguments(T "SERVER;CLIENT" "" "" ${ARGN})
  if(T_SERVER AND T_CLIENT)
    message(FATAL_ERROR "zorvanta_link_tables(${target}): a program is the server or a terminal, not both")
  endif()
  # Dependents first: each library then comes once on the link line.
  set(libs zorvanta_schema)
  if(T_SERVER)
    list(PREPEND libs zorvanta_schema_server)
  endif()
  if(T_CLIENT)
    list(PREPEND libs zorvanta_schema_client)
  endif()
  foreach(lib ${libs})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
  endforeach()
endfunction()

# zorvanta_client_tests(<target> [QT] SOURCES ... [DEPS ...])
# A terminal's tests against a real ZorvantaServer process (its path in
# ZORVANTA_SERVER_604): the client's forms run in the test process, on the
# headless back end, or with QT under the Qt back end offscreen (nothing is
# made when Qt is not there). DEPS adds to the client's usual libraries.
function(zorvanta_client_tests target)
  cmake_parse_arguments(T "QT" "" "SOURCES;DEPS" ${ARGN})
  set(libs zorvanta_client zorvanta_testing_shop zorvanta_records zorvanta_link zorvanta_common ${T_DEPS})
  if(T_QT)
    if(NOT ZORVANTA_BUILD_TESTS OR NOT TARGET zorvanta_ui_qt)
      return()
    endif()
    add_executable(${target} ${T_SOURCES})
    zorvanta_target_options(${target})
    target_link_libraries(${target} PRIVATE zorvanta_ui_qt ${libs} GTest::gtest GTest::gtest_main)
    zorvanta_use_pch(${target} tests)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  else()
    if(NOT ZORVANTA_BUILD_TESTS)
      return()
    endif()
    zorvanta_tests(${target} SOURCES ${T_SOURCES} DEPS zorvanta_ui_testing ${libs})
  endif()
  zorvanta_link_tables(${target} CLIENT)
  add_dependencies(${target} ZorvantaServer)
  target_compile_definitions(${target} PRIVATE ZORVANTA_SERVER_604="$<TARGET_FILE:ZorvantaServer>")
endfunction()
