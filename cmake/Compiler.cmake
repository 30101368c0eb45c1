# Compiler settings shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wpedantic)
# Debug builds carry line tables (enough for stacks and sanitizer reports, at two thirds of the compile
# time and a fraction of the link time); ZV_FULL_DEBUG_INFO gives a debugger variables and types too.
option(ZV_FULL_DEBUG_INFO "Full debug information in Debug builds" OFF)
if(NOT ZV_FULL_DEBUG_INFO)
    set(CMAKE_C_FLAGS_DEBUG -g1)
    set(CMAKE_CXX_FLAGS_DEBUG -g1)
endif()
# Compressed debug sections: a Debug build folder (with its static test programs) needs a third of
# the disk.
add_compile_options(-gz)
add_link_options(-gz)
# lld links the static test programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ZV_HAVE_LLD)
if(ZV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# A sanitizer for the whole tree (its own build folder; scripts/test builds both):
#   address  AddressSanitizer with UndefinedBehaviorSanitizer; the tests it runs get the label "asan"
#   thread   ThreadSanitizer; the tests of threaded code get the label "tsan"
# Line tables are enough for the reports' stacks. The test programs' own sources leave out UBSan's
# alignment and null checks, which double the compile time of GoogleTest's macros; the code under test
# keeps them.
set(ZV_SANITIZE "" CACHE STRING "Sanitizer for the whole tree: address, thread or empty")
set(ZV_SANITIZE_LABEL "")
set(ZV_SANITIZER_OPTIONS "")
set(ZV_TEST_SANITIZER_OPTIONS "")
if(ZV_SANITIZE STREQUAL "address")
    set(ZV_SANITIZE_LABEL asan)
    set(ZV_SANITIZER_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=all -g1)
    set(ZV_TEST_SANITIZER_OPTIONS -fno-sanitize=alignment,null)
    add_link_options(-fsanitize=address,undefined)
elseif(ZV_SANITIZE STREQUAL "thread")
    set(ZV_SANITIZE_LABEL tsan)
    set(ZV_SANITIZER_OPTIONS -fsanitize=thread -g1)
    add_link_options(-fsanitize=thread)
elseif(ZV_SANITIZE)
    message(FATAL_ERROR "ZV_SANITIZE must be address, thread or empty, not ${ZV_SANITIZE}")
endif()
add_compile_options(${ZV_SANITIZER_OPTIONS})
# Fuzz builds (clang, scripts/fuzz): every library gets libFuzzer's coverage instrumentation.
option(ZV_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)
if(ZV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# zv_unsanitized(<target>...): window code that only drives Qt widgets is compiled in the
# AddressSanitizer build as in the plain build (and so comes from ccache, see scripts/test); the programs
# linking it still check every allocation. The thread sanitizer needs all code instrumented.
function(zv_unsanitized)
    if(NOT ZV_SANITIZE STREQUAL "address")
        return()
    endif()
    foreach(target ${ARGN})
        get_target_property(options ${target} COMPILE_OPTIONS)
        list(REMOVE_ITEM options ${ZV_SANITIZER_OPTIONS})
        set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
    endforeach()
endfunction()

# Libraries and programs compile their sources in batches of eight, which share the parse of the Qt,
# standard and project headers (otherwise most of their compile time). Names in a source's anonymous
# namespace must then be unique within its library. The test programs compile each source alone
# (cmake/Testing.cmake). ZV_UNITY_BUILD=OFF compiles every source alone, for quicker rebuilds of one
# changed file.
option(ZV_UNITY_BUILD "Compile the libraries' sources in batches" ON)
if(ZV_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

# moc cannot parse the C++20 standard library headers (concepts); keep them from its include
# path so that it skips them, as it does for every header it cannot find.
list(FILTER CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES EXCLUDE REGEX "/c\\+\\+/")
