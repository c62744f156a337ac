# kf_library(NAME DIR [LIBS ...]): a static library of every .cpp directly in DIR.
# Globbing keeps parallel work from colliding on list edits.
function(kf_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB cpps CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT cpps)
    # A folder still to be filled: an interface target, so dependents link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# kf_test(NAME DIR LIBS ...): one GoogleTest program of every .cpp in DIR;
# each test case becomes its own CTest test so ctest -j runs them in parallel.
function(kf_test name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KF_TESTDATA="${CMAKE_SOURCE_DIR}/tests/data"
    KF_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # ENV: one ENVIRONMENT_MODIFICATION entry ("NAME=set:VALUE"); a second
  # ENVIRONMENT item would be read as a property name here.
  set(env_props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_ENV)
    list(APPEND env_props ENVIRONMENT_MODIFICATION "${ARG_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${env_props})
endfunction()

# kf_forms(TARGET): the form layouts, so that a new .ui file reconfigures and
# its ui_*.h is generated even when the source including it was scanned first.
function(kf_forms target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  file(GLOB forms CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/forms/*.ui)
  target_sources(${target} PRIVATE ${forms})
endfunction()
