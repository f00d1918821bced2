# Shared build helpers.

# Every test runs through this script: a home of its own, and with --display an X server of its own.
set(MQ_ISOLATED_TEST ${CMAKE_CURRENT_LIST_DIR}/isolated-test)
set(MQ_TEST_ON_DISPLAY ${MQ_ISOLATED_TEST} --display)

# mq_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [ENV <VAR=value...>])
# Builds a GoogleTest executable and registers it with CTest; a test labelled gui gets a display.
function(mq_add_test name)
  if(NOT MQ_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if("gui" IN_LIST T_LABELS)
    add_test(NAME ${name} COMMAND ${MQ_TEST_ON_DISPLAY} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${MQ_ISOLATED_TEST} $<TARGET_FILE:${name}>)
  endif()
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endfunction()

# mq_plugin(<name> SOURCES <files...> LIBS <targets...>)
# A plug-in: a shared library with hidden visibility that exports GetPluginClass and nothing else.
function(mq_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${P_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    PREFIX ""
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/plugin.map)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin.map -Wl,--no-undefined)
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  install(TARGETS ${name} LIBRARY DESTINATION Modules)
endfunction()

# Static libraries that are compiled into plug-ins use hidden visibility too.
function(mq_static_lib name)
  cmake_parse_arguments(L "" "" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
endfunction()

# mq_glob_tests(<prefix> LIBS <targets...> [LABELS ...])
# Every tests/*_test.cpp of the current folder becomes its own test executable <prefix>_<name>.
function(mq_glob_tests prefix)
  cmake_parse_arguments(G "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(_t IN LISTS _tests)
    get_filename_component(_n ${_t} NAME_WE)
    string(REGEX REPLACE "_test$" "" _n ${_n})
    mq_add_test(${prefix}_${_n} SOURCES ${_t} LIBS ${G_LIBS} LABELS ${G_LABELS})
  endforeach()
endfunction()

# mq_quiet_gcc12_false_positive(<warning> <files...>)
# GCC 12 warns about code in the standard library's own headers that is sound: "-Wrestrict" where a
# short literal is assigned to, inserted into or put before a std::string (GCC bug 105329: after
# inlining it sees a memcpy of "9223372036854775810 or more bytes"). This silences
# the named warning for the named files of the current folder only, and only under GCC 12; other
# compilers and the rest of the tree keep it.
function(mq_quiet_gcc12_false_positive warning)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-${warning})
  endif()
endfunction()
