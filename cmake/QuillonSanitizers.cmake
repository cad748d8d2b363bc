# Instrumented builds, each in a build directory of its own (scripts/test makes both):
#   QUILLON_BUILD_FUZZERS     the libFuzzer targets of tests/fuzz, under AddressSanitizer and
#                             UndefinedBehaviorSanitizer; needs clang (CC=clang CXX=clang++)
#   QUILLON_THREAD_SANITIZER  everything under ThreadSanitizer, for the concurrency tests
# The flags go on every target made after this point, the framework's sources included: a race or
# an overflow inside the framework, reached from our calls, must be seen as well.
# Both want the framework's assertions, which only Debug compiles in otherwise; they are built as
# RelWithDebInfo so the networks run at a usable speed.

if(QUILLON_BUILD_FUZZERS AND QUILLON_THREAD_SANITIZER)
    message(FATAL_ERROR "AddressSanitizer (fuzzers) and ThreadSanitizer need build directories of their own")
endif()

if(QUILLON_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzzers need clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer
                        "-fsanitize-coverage-ignorelist=${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/coverage-ignorelist.txt")
    add_link_options(-fsanitize=address,undefined)
endif()

if(QUILLON_THREAD_SANITIZER)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(QUILLON_BUILD_FUZZERS OR QUILLON_THREAD_SANITIZER)
    add_compile_definitions(JUCE_LOG_ASSERTIONS=1)
endif()
