# Build conventions shared by every subsystem, tool and test.

set(CONSOLE_WARNINGS -Wall -Wextra)

# The compile options of the test programs' own code (tests/): optimised for
# debugging. -Og compiles a test about a fifth faster than -O2 and keeps it
# easy to step through; the console's libraries that the tests link keep the
# build type's optimisation (it comes first on the command line, the last -O wins).
set(CONSOLE_TEST_OPTIONS ${CONSOLE_WARNINGS} $<$<NOT:$<CONFIG:Debug>>:-Og>)

# The test programs compile against one precompiled header of the Qt headers
# they all include (tests/support/PrecompiledHeaders.h): a test compiles in
# about two thirds of the time. OFF compiles every test on its own.
option(CONSOLE_TEST_PCH "Test programs reuse one precompiled header" ON)

# The QCOMPARE of the tests and their support, which shows two texts that
# differ readable and in full (tests/support/TextCompare.h), ahead of every
# source that does not get it from the precompiled header.
set(CONSOLE_TEST_COMPARE -include "${CMAKE_SOURCE_DIR}/tests/support/TextCompare.h")

# With Ninja, a library's moc step only re-runs when a file it saw last time
# changes, so a newly added header would never be moc'ed. When the globbed
# list changes, drop the step's stamp so that the next build runs it again.
function(console_rescan_moc_on_new_files target sources)
  string(SHA1 list_hash "${sources}")
  set(hash_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.sha1")
  set(old_hash "")
  if(EXISTS "${hash_file}")
    file(READ "${hash_file}" old_hash)
  endif()
  if(NOT old_hash STREQUAL list_hash)
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    file(WRITE "${hash_file}" "${list_hash}")
  endif()
endfunction()

# The libraries build as unity batches: CONSOLE_UNITY_BATCH sources of a
# library are compiled as one translation unit, so the Qt headers they share are
# parsed once per batch instead of once per source (a cold build of the
# libraries takes about a third of the time). Names with internal linkage
# (unnamed namespaces, static) must therefore be unique within their library.
# CONSOLE_UNITY_BATCH=1 builds every source alone, as without batches.
set(CONSOLE_UNITY_BATCH 8 CACHE STRING "Sources per unity batch of a library (1: no batches)")

function(console_unity_build target)
  if(CONSOLE_UNITY_BATCH GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CONSOLE_UNITY_BATCH})
  endif()
endfunction()

# One static library per subsystem: every .cpp/.h below src/<name>/ belongs to it.
#   console_subsystem(<name> [DEPENDS <targets>...])
function(console_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${CONSOLE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  console_unity_build(${name})
  console_rescan_moc_on_new_files(${name} "${sources}")
endfunction()

# Copies a file of the source tree into the console's working directory at build time.
#   console_workdir_file(<source file> <path relative to the working directory>)
function(console_workdir_file source relpath)
  get_filename_component(abs "${source}" ABSOLUTE)
  set(out "${CONSOLE_WORKDIR}/${relpath}")
  string(MAKE_C_IDENTIFIER "workdir_${relpath}" tgt)
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${abs}" "${out}"
    DEPENDS "${abs}" VERBATIM)
  add_custom_target(${tgt} ALL DEPENDS "${out}")
endfunction()

# Installs a built program into the working directory (helper-tool stand-ins).
# The copy is a file of the build of its own, so a copy that went missing is
# made again even when the program is up to date. Building the program's own
# target alone leaves the copy as it was: build the test or console-workdir.
#   console_workdir_program(<target> <path relative to the working directory>)
function(console_workdir_program target relpath)
  set(out "${CONSOLE_WORKDIR}/${relpath}")
  string(MAKE_C_IDENTIFIER "workdir_${relpath}" tgt)
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${target}>" "${out}"
    DEPENDS ${target} VERBATIM)
  add_custom_target(${tgt} ALL DEPENDS "${out}")
endfunction()

# One QtTest executable per tst_<unit>.cpp of the calling folder below tests/,
# run by CTest as <folder below tests>/tst_<unit> (e.g. jobs/hardening/tst_fasten_win)
# and labelled with the subsystem (the first folder) and the family folder.
#   console_tests(DEPENDS <targets>... [LABELS <labels>...] [COSTS <unit> <seconds>...]
#                 [SANITIZED <unit>...])
# SANITIZED names the units that also run in the sanitized run of
# scripts/test (label "sanitized"; LABELS sanitized puts a whole folder there).
# COSTS names the long-running units with their time in a parallel run, so
# that a parallel run starts them first instead of ending on them (CTest has
# no timings of its own on a fresh clone).
function(console_tests)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS;COSTS;SANITIZED" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  file(RELATIVE_PATH subsystem "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" ";" folders "${subsystem}")
  set(units "")
  set(environment QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ${CONSOLE_SANITIZER_ENVIRONMENT})
  foreach(source IN LISTS tests)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(${name} "${source}" $<TARGET_OBJECTS:teststartup>)
    target_compile_options(${name} PRIVATE ${CONSOLE_TEST_OPTIONS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} testsupport Qt5::Test)
    # Tests run the tool stand-ins and read the files of the working directory
    # (build/run), so building one test alone builds what it runs.
    if(NOT TARGET console-workdir)
      message(FATAL_ERROR "console_tests: console-workdir is not defined yet")
    endif()
    add_dependencies(${name} console-workdir)
    if(CONSOLE_TEST_PCH)
      target_precompile_headers(${name} REUSE_FROM teststartup)
      # A test includes its own moc output, so its moc step's compilation is
      # empty: loading the precompiled header would cost it two seconds.
      set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    else()
      # The precompiled header brings the tests' QCOMPARE; without it, so does this.
      target_compile_options(${name} PRIVATE ${CONSOLE_TEST_COMPARE})
    endif()
    add_test(NAME ${subsystem}/${name} COMMAND ${name})
    set_tests_properties(${subsystem}/${name} PROPERTIES
      ENVIRONMENT "${environment}"
      LABELS "${folders};${ARG_LABELS}"
      TIMEOUT ${CONSOLE_TEST_TIMEOUT})
    list(APPEND units ${name})
    if("sanitized" IN_LIST ARG_LABELS)
      console_sanitized_test(${name})
    endif()
  endforeach()
  foreach(name IN LISTS ARG_SANITIZED)
    if(NOT name IN_LIST units)
      message(FATAL_ERROR "console_tests: SANITIZED names ${name}, which is no test of ${subsystem}")
    endif()
    set_property(TEST ${subsystem}/${name} APPEND PROPERTY LABELS sanitized)
    console_sanitized_test(${name})
  endforeach()
  list(LENGTH ARG_COSTS count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(at RANGE 0 ${last} 2)
      math(EXPR next "${at} + 1")
      list(GET ARG_COSTS ${at} name)
      list(GET ARG_COSTS ${next} cost)
      if(NOT name IN_LIST units)
        message(FATAL_ERROR "console_tests: COSTS names ${name}, which is no test of ${subsystem}")
      endif()
      set_tests_properties(${subsystem}/${name} PROPERTIES COST ${cost})
    endforeach()
  endif()
endfunction()

# Every target defined below the given source folders, their sub-folders included.
function(console_targets_below out)
  set(found "")
  foreach(dir IN LISTS ARGN)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND found ${targets})
    if(subdirs)
      console_targets_below(below ${subdirs})
      list(APPEND found ${below})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# A target that builds the given targets (interface libraries have nothing to build):
#   console_add_target_of(<name> <target>...)
function(console_add_target_of name)
  add_custom_target(${name})
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      add_dependencies(${name} ${target})
    endif()
  endforeach()
endfunction()

# A target that builds the console's working directory, build/run: every
# target below resources/ and tools/ (style sheet, images, the helper-tool
# stand-ins) and the files that the subsystems below src/ copy there (their
# custom targets), without the console itself.
#   console_add_workdir_target(<name>)
function(console_add_workdir_target name)
  set(found "")
  foreach(dir IN ITEMS resources tools)
    if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
      console_targets_below(below "${CMAKE_SOURCE_DIR}/${dir}")
      list(APPEND found ${below})
    endif()
  endforeach()
  console_targets_below(sources "${CMAKE_SOURCE_DIR}/src")
  foreach(target IN LISTS sources)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      list(APPEND found ${target})
    endif()
  endforeach()
  console_add_target_of(${name} ${found})
endfunction()

# A target that builds everything defined below the given folders:
#   console_add_run_target(<name> <folder>...)
function(console_add_run_target name)
  set(folders "")
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
      list(APPEND folders "${CMAKE_SOURCE_DIR}/${dir}")
    endif()
  endforeach()
  console_targets_below(targets ${folders})
  console_add_target_of(${name} ${targets})
endfunction()
