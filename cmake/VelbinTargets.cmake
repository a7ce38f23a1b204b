# Helpers shared by every target of ours. Each folder's sources are globbed so
# that adding a file needs no edit of a CMakeLists.

function(velbin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# velbin_sources(<out-var> <dir>...): every .cpp/.h under the given folders.
function(velbin_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# velbin_library(<name> DIRS <dir>... LIBS <lib>...): a static library of the app.
function(velbin_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS;RESOURCES" ${ARGN})
  velbin_sources(srcs ${ARG_DIRS})
  add_library(${name} STATIC ${srcs} ${ARG_RESOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  velbin_warnings(${name})
endfunction()

# velbin_test(<name> DIRS <dir>... LIBS <lib>...): one gtest program, one ctest
# entry per test case, run on the offscreen platform.
function(velbin_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  velbin_sources(srcs ${ARG_DIRS})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE velbin_testsupport ${ARG_LIBS})
  velbin_warnings(${name})
  add_dependencies(velbin_tests ${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VELBIN_SCREENSHOT_DIR=${PROJECT_BINARY_DIR}/screenshots"
               TIMEOUT 120)
endfunction()
