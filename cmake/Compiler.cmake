# Compiler settings shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wpedantic)
# Compressed debug sections: a Debug build folder (with its static test programs) needs a third of
# the disk.
add_compile_options(-gz)
add_link_options(-gz)

# A sanitizer for the whole tree (its own build folder; scripts/test builds both):
#   address  AddressSanitizer with UndefinedBehaviorSanitizer; every test also gets the label "asan"
#   thread   ThreadSanitizer; the tests marked THREADS get the label "tsan"
set(ZV_SANITIZE "" CACHE STRING "Sanitizer for the whole tree: address, thread or empty")
set(ZV_SANITIZE_LABEL "")
if(ZV_SANITIZE STREQUAL "address")
    set(ZV_SANITIZE_LABEL asan)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(ZV_SANITIZE STREQUAL "thread")
    set(ZV_SANITIZE_LABEL tsan)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(ZV_SANITIZE)
    message(FATAL_ERROR "ZV_SANITIZE must be address, thread or empty, not ${ZV_SANITIZE}")
endif()
# Fuzz builds (clang, scripts/fuzz): every library gets libFuzzer's coverage instrumentation.
option(ZV_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)
if(ZV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Applies a sanitizer to one target (for the copies of a library that the sanitizer tests build).
# kind: "thread" or "address" (address also enables undefined behaviour checks). Nothing in a build
# that sanitizes the whole tree.
function(zv_enable_sanitizer target kind)
    if(ZV_SANITIZE)
        return()
    endif()
    if(kind STREQUAL "thread")
        set(flags -fsanitize=thread)
    elseif(kind STREQUAL "address")
        set(flags -fsanitize=address,undefined -fno-sanitize-recover=all)
    else()
        message(FATAL_ERROR "unknown sanitizer ${kind}")
    endif()
    target_compile_options(${target} PRIVATE ${flags} -fno-omit-frame-pointer -O1)
    target_link_options(${target} PUBLIC ${flags})
endfunction()

# moc cannot parse the C++20 standard library headers (concepts); keep them from its include
# path so that it skips them, as it does for every header it cannot find.
list(FILTER CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES EXCLUDE REGEX "/c\\+\\+/")
