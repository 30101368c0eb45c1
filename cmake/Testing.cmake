# Test registration. Every test program is one CTest test; labels: unit, db, gui, slow.
find_package(GTest REQUIRED)
enable_testing()

# Sanitizer reports end the test with a failure and a stack; leaks in libraries we do not build
# (ODBC driver, fontconfig, Qt's platform plugins) are suppressed.
set(ZV_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp")

# One private MariaDB server for the whole test run, started before the first database test and
# stopped after the last one.
set(ZV_TEST_DB_DIR ${CMAKE_BINARY_DIR}/test-mariadb)
add_test(NAME mariadb_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/db-start ${ZV_TEST_DB_DIR})
add_test(NAME mariadb_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/db-stop ${ZV_TEST_DB_DIR})
set_tests_properties(mariadb_start PROPERTIES FIXTURES_SETUP mariadb LABELS db)
set_tests_properties(mariadb_stop PROPERTIES FIXTURES_CLEANUP mariadb LABELS db)

# The test programs that cover code running threads of its own (serial reads, the comm control's
# notifier, the PTZ resend threads, the card SDK and its simulated driver, the acquisition library's
# tasks): the ThreadSanitizer build runs only these. (The daily dump's process is driven by Qt's event
# loop on the main thread; it starts no thread of ours.)
set(ZV_THREADED_TESTS serial_port_tests ms_comm_test gyrolo_thread_tests carddriver_test cadrivo_lifecycle_test
    cadrivo_channel_test mavisto_streaming_test sorvalo_units_test sorvalo_exports_test
    sorvalo_unload_test gdi_text_tests)
# Under AddressSanitizer every unit test runs, and of the database and window tests those that cover
# saving, printing and the weighbridge (a 2-core CI has no time to build and run all of them twice);
# ZV_ASAN_ALL runs them all.
option(ZV_ASAN_ALL "Run every database and window test in the AddressSanitizer build" OFF)
set(ZV_ASAN_DB_GUI_TESTS
    odbc_db_tests data_dataset_tests forms_binding_tests hestova_luru_tests hestova_concurrent_save_tests
    hestova_voucher_print_test ms_comm_test neo_num_led_test scale_port_test scale_feed_test tfm_com_set_test
    scale_services_test)
# The test programs a sanitizer build runs; scripts/test builds this target there.
add_custom_target(zv_test_programs)

# zv_add_test(<name> SOURCES ... [LIBRARIES ...] [LABELS ...] [DATABASE] [GUI] [TIMEOUT s])
#   DATABASE: needs the private server; the program gets ZV_DB_DIR (socket, port) and
#             ZV_TEST_DB (its own database name, the program's name).
#   GUI:      runs under Qt's offscreen platform.
function(zv_add_test name)
    cmake_parse_arguments(ARG "DATABASE;GUI" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set(sanitized TRUE)
    if(ZV_SANITIZE STREQUAL "thread" AND NOT name IN_LIST ZV_THREADED_TESTS)
        set(sanitized FALSE)
    elseif(ZV_SANITIZE STREQUAL "address" AND (ARG_DATABASE OR ARG_GUI) AND NOT ZV_ASAN_ALL
           AND NOT name IN_LIST ZV_ASAN_DB_GUI_TESTS)
        set(sanitized FALSE)
    endif()
    if(sanitized)
        add_dependencies(zv_test_programs ${name})
    endif()
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})

    set(labels ${ARG_LABELS})
    # The leak suppressions also serve the sanitized copies of single libraries in a plain build.
    set(env "ZV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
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
    if(ZV_SANITIZE AND sanitized)
        list(APPEND labels ${ZV_SANITIZE_LABEL})
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
        list(APPEND env ${ZV_SANITIZER_ENVIRONMENT})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
    if(NOT sanitized)
        set_tests_properties(${name} PROPERTIES DISABLED TRUE)
    endif()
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

add_test(NAME virtual_display COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/virtual_display.sh)
set_tests_properties(virtual_display PROPERTIES LABELS unit TIMEOUT 60)
