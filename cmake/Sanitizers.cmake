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
  # that child's exit. scripts/test-sanitized fails when any is there.
  set(CONSOLE_SANITIZER_REPORTS "${CMAKE_BINARY_DIR}/sanitizer-reports")
  file(MAKE_DIRECTORY "${CONSOLE_SANITIZER_REPORTS}")
  # detect_leaks=0: Qt keeps allocations of its own until exit (plugins,
  # the font database, metatypes), which are no fault of the console.
  # verify_asan_link_order=0: tst_startup preloads libfaketime into the
  # console, ahead of the sanitizer's runtime.
  # abort_on_error=1: a report ends the process by SIGABRT, which a test
  # that waits for a normal exit sees as a crash.
  set(asan_options "detect_leaks=0:abort_on_error=1:verify_asan_link_order=0:log_path=${CONSOLE_SANITIZER_REPORTS}/asan:log_exe_name=1")
  set(ubsan_options "halt_on_error=1:abort_on_error=1:print_stacktrace=1:log_path=${CONSOLE_SANITIZER_REPORTS}/ubsan:log_exe_name=1")
  set(CONSOLE_SANITIZER_ENVIRONMENT "ASAN_OPTIONS=${asan_options}" "UBSAN_OPTIONS=${ubsan_options}")
  message(STATUS "Sanitized build: reports go to ${CONSOLE_SANITIZER_REPORTS}")
endif()
