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

# kf_pch(TARGET): the precompiled header (KEYFOLIO_PCH), for C++ only.
# With GCC the targets share a few: kf_pch_finish() at the end of the top
# CMakeLists gives each target the one made for its kind.
function(kf_pch target)
  get_target_property(done ${target} KF_PCH)
  if(NOT KEYFOLIO_PCH OR done)
    return()
  endif()
  set_target_properties(${target} PROPERTIES KF_PCH ON)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(GLOBAL APPEND PROPERTY KF_PCH_TARGETS ${target})
  else()
    # Clang refuses a header made with other macros instead of reading the
    # text: one of its own per target.
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/pch/kf_pch.h>")
  endif()
endfunction()

# Every target linked into TARGET, directly or through others, into OUT.
function(_kf_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND todo ${aliased})
    endif()
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    set(libs "")
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${t} LINK_LIBRARIES)
    endif()
    get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l ${libs} ${ilibs})
      # $<LINK_ONLY:X> still links X; other expressions are left out.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(l AND NOT l MATCHES "\\$<" AND TARGET ${l})
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# kf_pch_finish(): one precompiled header per kind of target, reused by every
# target of that kind. GCC takes a header only when the macros it looked at
# and -fPIC are as they were when it was made (else it reads the text, slower
# but right), so the kinds are: test program or not, Qt Widgets (Qt and its
# keyword macros in the header) or not, any Qt (-fPIC) or not. Each kind's
# header is made by a target of its own with nothing else to build, so that
# no target waits for another's sources.
function(kf_pch_finish)
  get_property(targets GLOBAL PROPERTY KF_PCH_TARGETS)
  foreach(t ${targets})
    _kf_link_closure(${t} closure)
    get_target_property(defs ${t} COMPILE_DEFINITIONS)
    set(kind "")
    if(defs MATCHES "KF_TESTDATA=")
      set(kind "test")
    endif()
    if(closure MATCHES "(^|;)Qt6?::Widgets(;|$)")
      string(APPEND kind "widgets")
    elseif(closure MATCHES "(^|;)Qt6?::")
      string(APPEND kind "qt")
    else()
      string(APPEND kind "plain")
    endif()
    if(kind MATCHES "plain")
      # Without Qt there is nothing for moc or uic: no scan, no empty
      # mocs_compilation.cpp to compile with the header.
      set_target_properties(${t} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
    endif()
    set(host kf_pch_${kind})
    if(NOT TARGET ${host})
      set(src ${CMAKE_BINARY_DIR}/kf_pch/${kind}.cpp)
      file(CONFIGURE OUTPUT ${src} CONTENT "// Builds the precompiled header the ${kind} targets share.\n")
      add_library(${host} OBJECT ${src})
      set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
      if(kind MATCHES "widgets")
        target_link_libraries(${host} PRIVATE Qt6::Widgets)
      elseif(kind MATCHES "qt")
        target_link_libraries(${host} PRIVATE Qt6::Core)
      endif()
      if(kind MATCHES "^test")
        target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
        target_compile_definitions(${host} PRIVATE
          KF_TESTDATA="${CMAKE_SOURCE_DIR}/tests/data"
          KF_BINARY_DIR="${CMAKE_BINARY_DIR}")
        target_compile_options(${host} PRIVATE ${KF_TEST_COMPILE_OPTIONS})
      endif()
      target_precompile_headers(${host} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/pch/kf_pch.h>")
    endif()
    target_precompile_headers(${t} REUSE_FROM ${host})
  endforeach()
endfunction()

# kf_pch_tree(DIR): kf_pch for every program and library made with plain
# add_executable/add_library below DIR (the program, tools).
function(kf_pch_tree dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "EXECUTABLE|STATIC_LIBRARY")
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
  target_compile_options(${name} PRIVATE ${KF_TEST_COMPILE_OPTIONS})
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
