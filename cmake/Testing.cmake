# Test registration. Every test program is one CTest test; labels: unit, db, gui, slow.
find_package(GTest REQUIRED)
enable_testing()

# One private MariaDB server for the whole test run, started before the first database test and
# stopped after the last one.
set(ZV_TEST_DB_DIR ${CMAKE_BINARY_DIR}/test-mariadb)
add_test(NAME mariadb_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/db-start ${ZV_TEST_DB_DIR})
add_test(NAME mariadb_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/db-stop ${ZV_TEST_DB_DIR})
set_tests_properties(mariadb_start PROPERTIES FIXTURES_SETUP mariadb LABELS db)
set_tests_properties(mariadb_stop PROPERTIES FIXTURES_CLEANUP mariadb LABELS db)

# zv_add_test(<name> SOURCES ... [LIBRARIES ...] [LABELS ...] [DATABASE] [GUI] [TIMEOUT s])
#   DATABASE: needs the private server; the program gets ZV_DB_DIR (socket, port) and
#             ZV_TEST_DB (its own database name, the program's name).
#   GUI:      runs under Qt's offscreen platform.
function(zv_add_test name)
    cmake_parse_arguments(ARG "DATABASE;GUI" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})

    set(labels ${ARG_LABELS})
    set(env "ZV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    if(ARG_DATABASE)
        list(APPEND labels db)
        list(APPEND env "ZV_DB_DIR=${ZV_TEST_DB_DIR}" "ZV_TEST_DB=${name}")
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED mariadb)
    endif()
    if(ARG_GUI)
        list(APPEND labels gui)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    if(NOT labels)
        set(labels unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# zv_add_benchmark(<name> SOURCES ... [LIBRARIES ...]): built with the project, run by hand.
function(zv_add_benchmark name)
    if(NOT ZV_BUILD_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBRARIES})
endfunction()

add_test(NAME db_server_settings COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/db_server_settings.sh)
set_tests_properties(db_server_settings PROPERTIES
    FIXTURES_REQUIRED mariadb LABELS db ENVIRONMENT "ZV_DB_DIR=${ZV_TEST_DB_DIR}")

add_test(NAME provision_secrets COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/provision_secrets.sh)
set_tests_properties(provision_secrets PROPERTIES
    LABELS "db;slow" SKIP_RETURN_CODE 77 TIMEOUT 300 ENVIRONMENT "ZV_BUILD_DIR=${CMAKE_BINARY_DIR}")
