# The sanitized build: everything (libraries, helper-tool stand-ins, test
# programs, the console) is built with AddressSanitizer and
# UndefinedBehaviorSanitizer, so that a use after free, a read past a buffer
# or undefined behaviour ends the program with a report instead of going
# unseen. It lives in a build folder of its own (scripts/test-sanitized:
# build-asan, Debug, so that Qt's and our own Q_ASSERTs are checked too).
option(CONSOLE_SANITIZE "Build with -fsanitize=address,undefined (use a build folder of its own)" OFF)

# CTest's limit for one test program. The sanitized programs run two to three
# times slower (every memory access is checked), the tests' own waits end
# when their condition holds, so only the limit of the whole program grows.
set(CONSOLE_TEST_TIMEOUT 300)
if(CONSOLE_SANITIZE)
  set(CONSOLE_TEST_TIMEOUT 900)
endif()

# What the test programs and every process they start get in their
# environment (CTest's ENVIRONMENT; children inherit it).
set(CONSOLE_SANITIZER_ENVIRONMENT "")

if(CONSOLE_SANITIZE)
  # -O1 keeps the sanitized programs fast enough for the tests' time limits
  # (it comes after the build type's flags, so it wins); the frame pointer
  # gives the reports whole stacks, and line tables (-g1) their files and
  # lines: full debug info made a sanitized compilation half as long again.
  # Undefined behaviour is not recovered from: a report ends the program, so
  # it fails its test.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=address,undefined)

  # AddressSanitizer's reports go to files below the build folder, one per
  # process, named after the program: a report of a child process (the
  # console started by a test, a helper-tool stand-in) is then seen even when
  # the test only looks at that child's exit. scripts/test-sanitized fails
  # when any is there. GCC's runtime of both sanitizers takes no log path for
  # a report of undefined behaviour: a hook compiled into every program
  # (SanitizerDefaults.cpp, with the other options) writes it there as well.
  set(CONSOLE_SANITIZER_REPORTS "${CMAKE_BINARY_DIR}/sanitizer-reports")
  file(MAKE_DIRECTORY "${CONSOLE_SANITIZER_REPORTS}")
  set(CONSOLE_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=log_path=${CONSOLE_SANITIZER_REPORTS}/asan:log_exe_name=1"
    "UBSAN_OPTIONS=log_path=${CONSOLE_SANITIZER_REPORTS}/ubsan:log_exe_name=1")

  add_library(sanitizer_defaults OBJECT "${CMAKE_CURRENT_LIST_DIR}/sanitizer/SanitizerDefaults.cpp")
  set_target_properties(sanitizer_defaults PROPERTIES AUTOMOC OFF)
  message(STATUS "Sanitized build: reports go to ${CONSOLE_SANITIZER_REPORTS}")

  # What the sanitized run of scripts/test builds: the test programs labelled
  # "sanitized", with what each of them runs (the whole suite does not fit
  # into the time of a run on two cores).
  add_custom_target(sanitized-tests)
endif()

# Puts a test program into the sanitized run's build (console_tests).
function(console_sanitized_test target)
  if(CONSOLE_SANITIZE)
    add_dependencies(sanitized-tests ${target})
  endif()
endfunction()

# Links the sanitizers' default options into every program defined so far
# (called once every target is defined).
function(console_sanitize_programs)
  if(NOT CONSOLE_SANITIZE)
    return()
  endif()
  console_targets_below(targets "${CMAKE_SOURCE_DIR}")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:sanitizer_defaults>)
    endif()
  endforeach()
endfunction()
