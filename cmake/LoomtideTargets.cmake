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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;AVAHI_COMPAT_NOWARN=1")
endfunction()
