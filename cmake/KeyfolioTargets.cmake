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
  kf_pch(${name})
endfunction()

# kf_pch(TARGET): the shared precompiled header (KEYFOLIO_PCH), for C++ only.
function(kf_pch target)
  if(KEYFOLIO_PCH)
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/pch/kf_pch.h>")
  endif()
endfunction()

# kf_pch_tree(DIR): kf_pch for every program and library made with plain
# add_executable/add_library below DIR (the program, tools, fuzz replays).
function(kf_pch_tree dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(pch ${t} PRECOMPILE_HEADERS)
    if(type MATCHES "EXECUTABLE|STATIC_LIBRARY" AND NOT pch)
      kf_pch(${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    kf_pch_tree(${d})
  endforeach()
endfunction()

# kf_test(NAME DIR LIBS ...): one GoogleTest program of every .cpp in DIR,
# one CTest test (or, with KEYFOLIO_TEST_PER_CASE, one per test case).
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
  kf_pch(${name})
  # ENV: one ENVIRONMENT_MODIFICATION entry ("NAME=set:VALUE"); a second
  # ENVIRONMENT item would be read as a property name here.
  set(env_props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_ENV)
    list(APPEND env_props ENVIRONMENT_MODIFICATION "${ARG_ENV}")
  endif()
  if(KEYFOLIO_TEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${env_props})
  else()
    # One process per program: starting a sanitized Qt program a thousand
    # times cost more than the tests themselves.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ${env_props} TIMEOUT 1200 COST 200)
  endif()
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
