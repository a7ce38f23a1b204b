# Helpers shared by every target of ours. Each folder's sources are globbed so
# that adding a file needs no edit of a CMakeLists.

include(VelbinLayers)

function(velbin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(VELBIN_SANITIZE)
    # GCC's flow analysis misreads the sanitizers' instrumented code: it takes moves of empty
    # optionals for reads of uninitialised members. The other builds keep the warning.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  endif()
endfunction()

# velbin_sources(<out-var> <dir>...): every .cpp/.h under the given folders.
function(velbin_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    # Normal paths (no "/./"), so that a file has one name whatever folder named it.
    get_filename_component(root "${CMAKE_CURRENT_SOURCE_DIR}/${dir}" ABSOLUTE)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# velbin_library(<name> DIRS <dir>... [EXCLUDE <dir>...] LIBS <lib>...): a static
# library of the app; the files under the EXCLUDE folders are another library's.
function(velbin_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;LIBS;RESOURCES" ${ARGN})
  velbin_sources(srcs ${ARG_DIRS})
  foreach(dir IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
  add_library(${name} STATIC ${srcs} ${ARG_RESOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  velbin_warnings(${name})
  velbin_pool_heavy(${name})
  velbin_layer(${name} ${srcs})
endfunction()

# velbin_test(<name> DIRS <dir>... LIBS <lib>... [PROPERTIES <prop> <value>...]):
# one gtest program, one ctest entry per test case, run on the offscreen platform.
function(velbin_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS;PROPERTIES" ${ARGN})
  velbin_sources(srcs ${ARG_DIRS})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE velbin_testsupport ${ARG_LIBS})
  velbin_warnings(${name})
  velbin_pool_heavy(${name})
  add_dependencies(velbin_tests ${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VELBIN_SCREENSHOT_DIR=${PROJECT_BINARY_DIR}/screenshots"
               TIMEOUT 120
               ${ARG_PROPERTIES})
endfunction()

# Sources that take about 1 GB or more in the compiler in a Debug build (g++ 12,
# -g; peak resident size under /usr/bin/time -v, scripts/compile-memory): 1.0
# to 1.09 GB, every other file under 1 GB. What they share is a feature's
# header with its children's (the root feature's about 0.57 GB, most of it Qt
# and the core), the data layer's headers and the tests' fixtures that drive
# whole pages; the largest are the sign-in test's steps over the cloud
# emulator and onboarding's end in the root feature's tests. They were up to 3.2 GB before a feature's action,
# State == and difference lines were compiled once in the feature's file
# (Arch/Action.h, Arch/Describe.h), a struct's field tuples were made only
# where used (VelCore/FieldList.h) and the shared keys were made in
# Models/SharedKeys.cpp. The pool stays as a guard for these.
set(VELBIN_HEAVY_SOURCES
  Sources/Projects/ProjectFeature/ProjectFeature.cpp
  Tests/Navigation/AppFeatureAuthTests.cpp
  Tests/Navigation/AppFeatureChildrenTests.cpp
  Tests/Navigation/AppFeatureOnboardingTests.cpp
  Tests/Navigation/AppFeatureStartUpTests.cpp
  Tests/Navigation/AreaRowTests.cpp
  Tests/Navigation/FirstSessionFixture.cpp
  Tests/Navigation/SidebarTests.cpp
  Tests/Planner/PlannerViewTests.cpp
  Tests/Projects/ProjectViewTests.cpp
  Tests/Settings/SettingsPagesTests.cpp
  Tests/Settings/SignInAgainSteps.cpp
  Tests/Settings/UnreadableKeychainFixture.cpp
  Tests/Today/TodayViewTests.cpp)

# The heavy sources compile in a pool of their own: a build at one job per core
# then runs at most this many of them at once beside the light ones. One per
# 6 GB of memory: a heavy compile (up to 1.1 GB) and its share of the light
# compiles (under 1 GB each) and links that run beside it. 16 GB gives 2 (at
# most 2.2 GB of heavy compiles, 6 GB of light ones beside them at -j8),
# 24 GB gives 4, 8 GB gives 1.
cmake_host_system_information(RESULT velbin_memory_mb QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR velbin_heavy_jobs "${velbin_memory_mb} / 6000")
if(velbin_heavy_jobs LESS 1)
  set(velbin_heavy_jobs 1)
endif()
set(VELBIN_HEAVY_COMPILE_JOBS ${velbin_heavy_jobs} CACHE STRING
  "Heavy sources compiled at once (default: one per 6 GB of memory)")
set_property(GLOBAL APPEND PROPERTY JOB_POOLS velbin_heavy=${VELBIN_HEAVY_COMPILE_JOBS})

# velbin_pool_heavy(<target>): moves the target's heavy sources into an object
# library of the same settings that compiles in the velbin_heavy pool (Ninja
# has pools per target only). Call it once the target's settings are complete.
function(velbin_pool_heavy target)
  get_target_property(srcs ${target} SOURCES)
  set(heavy)
  foreach(f IN LISTS srcs)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${f}")
    if(rel IN_LIST VELBIN_HEAVY_SOURCES)
      list(APPEND heavy "${f}")
    endif()
  endforeach()
  if(NOT heavy)
    return()
  endif()
  list(REMOVE_ITEM srcs ${heavy})
  set_property(TARGET ${target} PROPERTY SOURCES ${srcs})
  # No moc of its own: the target's moc covers the headers.
  add_library(${target}_heavy OBJECT ${heavy})
  set_target_properties(${target}_heavy PROPERTIES JOB_POOL_COMPILE velbin_heavy AUTOMOC OFF)
  foreach(prop IN ITEMS LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(value ${target} ${prop})
    if(value)
      set_property(TARGET ${target}_heavy PROPERTY ${prop} ${value})
    endif()
  endforeach()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_heavy>)
endfunction()
