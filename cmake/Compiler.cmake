# Compiler settings shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wpedantic)

# Applies a sanitizer to one target (for the copies of a library that the sanitizer tests build).
# kind: "thread" or "address" (address also enables undefined behaviour checks).
function(zv_enable_sanitizer target kind)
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
