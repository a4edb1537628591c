# The sanitized build: everything (libraries, helper-tool stand-ins, test
# programs, the console) is built with AddressSanitizer and
# UndefinedBehaviorSanitizer, so that a use after free, a read past a buffer
# or undefined behaviour ends the program with a report instead of going
# unseen. It lives in a build folder of its own (scripts/test-sanitized:
# build-asan, Debug, so that Qt's and our own Q_ASSERTs are checked too).
option(CONSOLE_SANITIZE "Build with -fsanitize=address,undefined (use a build folder of its own)" OFF)

# What the test programs and every process they start get in their
# environment (CTest's ENVIRONMENT; children inherit it).
set(CONSOLE_SANITIZER_ENVIRONMENT "")

if(CONSOLE_SANITIZE)
  # -O1 keeps the sanitized programs fast enough for the tests' time limits
  # (it comes after the build type's flags, so it wins); the frame pointer
  # gives the reports whole stacks. Undefined behaviour is not recovered
  # from: a report ends the program, so it fails its test.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)

  # Reports go to files below the build folder, one per process, named after
  # the program: a report of a child process (the console started by a test,
  # a helper-tool stand-in) is then seen even when the test only looks at
  # that child's exit. scripts/test-sanitized fails when any is there. The
  # other options are compiled into every program (SanitizerDefaults.cpp).
  set(CONSOLE_SANITIZER_REPORTS "${CMAKE_BINARY_DIR}/sanitizer-reports")
  file(MAKE_DIRECTORY "${CONSOLE_SANITIZER_REPORTS}")
  set(CONSOLE_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=log_path=${CONSOLE_SANITIZER_REPORTS}/asan:log_exe_name=1"
    "UBSAN_OPTIONS=log_path=${CONSOLE_SANITIZER_REPORTS}/ubsan:log_exe_name=1")

  add_library(sanitizer_defaults OBJECT "${CMAKE_CURRENT_LIST_DIR}/sanitizer/SanitizerDefaults.cpp")
  set_target_properties(sanitizer_defaults PROPERTIES AUTOMOC OFF)
  message(STATUS "Sanitized build: reports go to ${CONSOLE_SANITIZER_REPORTS}")
endif()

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
