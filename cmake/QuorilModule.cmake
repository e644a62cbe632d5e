# add_quoril_module(Name SOURCES ... [DEPENDS Module ...] [LIBRARIES target ...] [TESTS file ...] [TEST_LIBRARIES target ...])
#
# Declares one module of Tamblewick from the folder that calls it. Sources are relative to that folder;
# test files are relative to the mirror folder under Tests/. The module's objects go into libtamblewick.so
# and its tests into one executable, <Name>Tests, registered with CTest under the label <Name>.

function(quoril_add_pch)
  file(WRITE "${PROJECT_BINARY_DIR}/quoril_pch.cpp" "")
  add_library(quoril_pch OBJECT "${PROJECT_BINARY_DIR}/quoril_pch.cpp")
  target_precompile_headers(quoril_pch PRIVATE "${PROJECT_SOURCE_DIR}/cmake/StandardLibrary.hpp")
endfunction()

# Shares the one precompiled header. Executables are built as PIC (not PIE) so the header's settings match.
function(quoril_use_pch target)
  target_precompile_headers(${target} REUSE_FROM quoril_pch)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
endfunction()

function(add_quoril_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS;LIBRARIES;TESTS;TEST_LIBRARIES")
  set(target "Quoril${name}")
  add_library(${target} OBJECT ${arg_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
  target_compile_definitions(${target} PRIVATE
    QUORIL_APP_GROUP_IDENTIFIER="${QUORIL_APP_GROUP_IDENTIFIER}")
  target_link_libraries(${target} PUBLIC Threads::Threads ${arg_LIBRARIES})
  foreach(dependency IN LISTS arg_DEPENDS)
    target_link_libraries(${target} PUBLIC "Quoril${dependency}")
  endforeach()
  quoril_use_pch(${target})
  set_property(GLOBAL APPEND PROPERTY QUORIL_MODULES ${target})
  set_property(GLOBAL APPEND PROPERTY QUORIL_MODULE_LIBRARIES ${arg_LIBRARIES})

  if(arg_TESTS AND BUILD_TESTING)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/Sources" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(test_dir "${PROJECT_SOURCE_DIR}/Tests/${relative}")
    list(TRANSFORM arg_TESTS PREPEND "${test_dir}/")
    add_executable(${name}Tests ${arg_TESTS})
    target_link_libraries(${name}Tests PRIVATE Tamblewick GTest::gtest GTest::gmock GTest::gtest_main ${arg_TEST_LIBRARIES})
    target_include_directories(${name}Tests PRIVATE "${PROJECT_SOURCE_DIR}/Sources" "${PROJECT_SOURCE_DIR}/Tests")
    target_compile_definitions(${name}Tests PRIVATE QUORIL_TEST_DATA="${test_dir}/Data")
    quoril_use_pch(${name}Tests)
    set_target_properties(${name}Tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests")
    add_test(NAME ${name} COMMAND ${name}Tests)
    set_tests_properties(${name} PROPERTIES LABELS "${name}" TIMEOUT 600)
  endif()
endfunction()

function(quoril_add_tamblewick)
  get_property(modules GLOBAL PROPERTY QUORIL_MODULES)
  get_property(libraries GLOBAL PROPERTY QUORIL_MODULE_LIBRARIES)
  list(REMOVE_DUPLICATES libraries)
  add_library(Tamblewick SHARED)
  foreach(module IN LISTS modules)
    target_sources(Tamblewick PRIVATE $<TARGET_OBJECTS:${module}>)
  endforeach()
  target_include_directories(Tamblewick PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
  target_link_libraries(Tamblewick PUBLIC Threads::Threads ${libraries})
  set_target_properties(Tamblewick PROPERTIES OUTPUT_NAME tamblewick LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib")
endfunction()

# add_quoril_collected_module(Name [DEPENDS ...] [LIBRARIES ...] [TEST_LIBRARIES ...])
#
# A module whose sources (and tests, under the mirror folder) are collected from its folder tree rather than
# listed, for large modules laid out by concern. A module with no sources yet declares nothing.
function(add_quoril_collected_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;LIBRARIES;TEST_LIBRARIES")
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/Sources" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(test_dir "${PROJECT_SOURCE_DIR}/Tests/${relative}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS RELATIVE "${test_dir}" "${test_dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_quoril_module(${name} SOURCES ${sources} DEPENDS ${arg_DEPENDS} LIBRARIES ${arg_LIBRARIES}
                    TESTS ${tests} TEST_LIBRARIES ${arg_TEST_LIBRARIES})
endfunction()

# quoril_add_resources(Module Folder)
#
# Ships the files of a module's resource folder: copied into the build tree's share/quoril/<Module> (beside
# bin/ and tests/, where the programs look for them) at configure time, and installed under
# <prefix>/share/quoril/<Module>.
function(quoril_add_resources module folder)
  set(source "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${source}" "${source}/*")
  foreach(file IN LISTS files)
    configure_file("${source}/${file}" "${PROJECT_BINARY_DIR}/share/quoril/${module}/${file}" COPYONLY)
  endforeach()
  install(DIRECTORY "${source}/" DESTINATION "share/quoril/${module}")
endfunction()
