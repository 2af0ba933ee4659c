# Helpers that keep each folder's CMakeLists.txt to a few lines.

# add_subdirectory for every direct child of DIR that has a CMakeLists.txt, in name order.
function(kr_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    set(path ${CMAKE_SOURCE_DIR}/${dir}/${child})
    if(IS_DIRECTORY ${path} AND EXISTS ${path}/CMakeLists.txt)
      add_subdirectory(${path})
    endif()
  endforeach()
endfunction()

# kr_library(NAME LAYER layer [DEPS targets...])
# One static library from every .cpp in the calling folder. Its public include root is src/, so
# others write #include "engine/core/timer.h". LAYER (engine, frame, pomelo, net, match, screens)
# registers the target so the layer's test runner links it.
function(kr_library name)
  cmake_parse_arguments(ARG "" "LAYER" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)  # headers only, so far
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
  target_compile_definitions(${name} ${scope} KR_ASSET_DIR="${KR_ASSET_DIR}")
  if(ARG_LAYER)
    set_property(GLOBAL APPEND PROPERTY KR_LAYER_${ARG_LAYER} ${name})
  endif()
endfunction()

# kr_test_runner(NAME LAYERS layer... [DEPS targets...])
# One GoogleTest runner from every *_test.cpp in the calling folder, linked with every library of
# the given layers; each test case becomes one ctest entry.
function(kr_test_runner name)
  cmake_parse_arguments(ARG "" "" "LAYERS;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(libs)
  foreach(layer IN LISTS ARG_LAYERS)
    get_property(layer_libs GLOBAL PROPERTY KR_LAYER_${layer})
    list(APPEND libs ${layer_libs})
  endforeach()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${libs} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(TARGET assets)
    add_dependencies(${name} assets)  # tests read the generated assets
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()

# Every library of the given layers (see kr_library).
function(kr_layer_libs out)
  set(libs)
  foreach(layer IN LISTS ARGN)
    get_property(layer_libs GLOBAL PROPERTY KR_LAYER_${layer})
    list(APPEND libs ${layer_libs})
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
