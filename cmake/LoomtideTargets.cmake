# Precompiled headers: the standard library, Qt Core, QCoro and JSON parse once per target instead
# of once per file. A target's own extra headers (Quick, GoogleTest) come as further arguments. A
# folder-at-once build (LOOMTIDE_UNITY below) already parses them once per folder and goes without.
option(LOOMTIDE_PCH "Precompile the common library headers" ON)
option(LOOMTIDE_UNITY "Compile each source folder of a target as one file" OFF)
if(LOOMTIDE_PCH AND NOT LOOMTIDE_UNITY)
  set(LOOMTIDE_USE_PCH ON)
else()
  set(LOOMTIDE_USE_PCH OFF)
endif()
function(loomtide_precompile target)
  if(NOT LOOMTIDE_USE_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE
    <algorithm> <functional> <map> <memory> <optional> <set> <utility> <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QObject> <QPointer> <QString> <QStringList>
    <QTimer> <QUrl> <QVariant>
    <QCoro/QCoroTask> <nlohmann/json.hpp>
    ${ARGN})
endfunction()

# A whole build (the test suite's, the sanitizer builds) compiles each source folder of a target as
# one file: the headers and the templates they instantiate are then compiled once per folder, not
# once per file. Off for everyday builds, where an edit should recompile one file.
function(loomtide_unity target)
  if(NOT LOOMTIDE_UNITY)
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  foreach(_source IN LISTS _sources)
    get_filename_component(_path "${_source}" ABSOLUTE)
    if(NOT _path MATCHES "\\.cpp$" OR NOT _path MATCHES "^${PROJECT_SOURCE_DIR}/")
      continue()
    endif()
    get_filename_component(_dir "${_path}" DIRECTORY)
    file(RELATIVE_PATH _group "${PROJECT_SOURCE_DIR}" "${_dir}")
    string(REPLACE "/" "_" _group "${_group}")
    set_source_files_properties("${_path}" PROPERTIES UNITY_GROUP "${_group}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # One folder's files share a file: gcc then takes a type of a file's anonymous namespace inside
  # that file's own coroutine frames for one from a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Shared settings for the project's own targets: strict warnings on our code only.
function(loomtide_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(LOOMTIDE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A layer library made of every source below its folder, so adding a file needs no CMake edit.
function(loomtide_layer name dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       "${dir}/*.cpp" "${dir}/*.h")
  if(NOT _sources)
    set(_sources "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  loomtide_warnings(${name})
  if(name MATCHES "^(core|network|ui)$")
    loomtide_precompile(${name})
  endif()
  loomtide_unity(${name})
endfunction()

# A test binary made of every test source below a folder, linked with the shared test main.
function(loomtide_test_binary name dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE test_support ${ARGN})
  target_compile_options(${name} PRIVATE -include "${PROJECT_SOURCE_DIR}/tests/support/qt_test_printers.h")
  loomtide_warnings(${name})
  list(LENGTH _sources _count)
  if(_count GREATER_EQUAL 12)
    loomtide_precompile(${name} <gtest/gtest.h>)
  endif()
  loomtide_unity(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;AVAHI_COMPAT_NOWARN=1")
endfunction()

