# Test registration. Every test program is one CTest test; labels: unit, db, gui, slow.
find_package(GTest REQUIRED)
enable_testing()

# Sanitizer reports end the test with a failure and a stack; reports from libraries we do not build
# (ODBC driver, fontconfig, D-Bus, xkbcommon, Qt's platform plugins) are suppressed. Sanitized code runs
# several times slower: tests stretch their waits for peers by ZV_TEST_TIME_SCALE
# (platform/testing/wait_scale.h).
set(ZV_SANITIZER_ENVIRONMENT
    "ZV_TEST_TIME_SCALE=4"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=${CMAKE_SOURCE_DIR}/cmake/asan.supp"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp")

# One private MariaDB server for the whole test run, started before the first database test and
# stopped after the last one (killed when it has not stopped within 2 minutes: its data is thrown away).
set(ZV_TEST_DB_DIR ${CMAKE_BINARY_DIR}/test-mariadb)
add_test(NAME mariadb_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/db-start --for-tests ${ZV_TEST_DB_DIR})
add_test(NAME mariadb_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/db-stop --kill-after 120 ${ZV_TEST_DB_DIR})
set_tests_properties(mariadb_start PROPERTIES FIXTURES_SETUP mariadb LABELS db)
set_tests_properties(mariadb_stop PROPERTIES FIXTURES_CLEANUP mariadb LABELS db)

# The test programs that cover code running threads of its own (serial reads, the comm control's
# notifier, the PTZ resend threads, the card SDK and its simulated driver, the streaming filters, the
# invoice control's exchange with the tax software on a thread, the acquisition library's tasks, the
# text engine, the database connections' keep-awake thread): the ThreadSanitizer build runs only these.
# (The daily dump's process is driven by Qt's event loop on the main thread; it starts no thread of ours.)
set(ZV_THREADED_TESTS serial_port_tests ms_comm_test gyrolo_thread_tests carddriver_test carddriver_event_test
    cadrivo_lifecycle_test cadrivo_channel_test quillary_protocol_tests dshow_allocator_tests dshow_pin_tests
    dshow_transform_tests dshow_renderer_tests dshow_graph_tests dshow_output_queue_tests
    dshow_virtual_device_tests dshow_renderers_tests dshow_recording_tests dshow_v4l2_tests
    mavisto_filters_test mavisto_streaming_test mavisto_exports_test mavisto_graphs_test sorvalo_units_test
    sorvalo_exports_test sorvalo_unload_test gdi_text_tests odbc_reconnect_tests)
# The AddressSanitizer build runs every test but the depot program's window tests that only drive
# widgets over its window code (which that build leaves unsanitized, see zv_unsanitized) and the
# tests that wait out the peers' own time-outs. ZV_ASAN_ALL runs them all.
option(ZV_ASAN_ALL "Run every test in the AddressSanitizer build" OFF)
set(ZV_ASAN_LEFT_OUT
    hestova_basedata_tests hestova_settlement_tests hestova_entry_tests hestova_photo_viewer_tests
    hestova_weighing_tests hestova_inbound_report_tests hestova_excel_export_tests hestova_day_report_tests
    hestova_day_statement_tests hestova_auth_tests hestova_settings_tests hestova_msg_set_tests
    hestova_core_unit_tests hestova_startup_tests hestova_services_tests hestova_browser_tests
    hestova_request_window_tests hestova_readers_skins_tests hestova_exchange_long_tests quillary_timeout_tests
    transfer_fault_tests hestova_weighing_camera_tests)
# On a machine with few cores scripts/test builds the "core" scope: under AddressSanitizer the data
# layers and the tests of saving, printing and the weighbridge (with the fuzz corpora), under
# ThreadSanitizer the serial reads, the comm control's notifier, the PTZ resend threads and the invoice
# control's exchange.
set(ZV_SANITIZER_SCOPE all CACHE STRING "Tests a sanitizer build runs: all or core")
if(NOT ZV_SANITIZER_SCOPE MATCHES "^(all|core)$")
    message(FATAL_ERROR "ZV_SANITIZER_SCOPE must be all or core, not ${ZV_SANITIZER_SCOPE}")
endif()
set(ZV_ASAN_CORE_TESTS
    text_test decimal_test ini_test crypto_test odbc_db_tests odbc_value_tests data_dataset_tests report_test
    weight_frame_test scale_port_test scale_feed_test scale_services_test hestova_concurrent_save_tests
    hestova_printing_test hestova_voucher_print_test)
set(ZV_TSAN_CORE_TESTS serial_port_tests ms_comm_test gyrolo_thread_tests quillary_protocol_tests)
if(ZV_SANITIZE STREQUAL "thread")
    set(ZV_CORE_TESTS ${ZV_TSAN_CORE_TESTS})
else()
    set(ZV_CORE_TESTS ${ZV_ASAN_CORE_TESTS})
endif()
# The test programs a sanitizer build runs; scripts/test builds only this target there.
add_custom_target(zv_test_programs)

# GoogleTest's headers, parsed once for every test program instead of once per test source (a fifth of
# a test source's compile time). The test programs compile as position-independent code, as Qt's
# libraries ask, so that the one precompiled header fits every one of them.
set(ZV_TEST_COMPILE_OPTIONS -fPIC ${ZV_TEST_SANITIZER_OPTIONS})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/zv_test_headers.cpp CONTENT "")
add_library(zv_test_headers OBJECT ${CMAKE_BINARY_DIR}/zv_test_headers.cpp)
target_link_libraries(zv_test_headers PRIVATE GTest::gtest GTest::gmock)
target_compile_options(zv_test_headers PRIVATE ${ZV_TEST_COMPILE_OPTIONS})
target_precompile_headers(zv_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h> <filesystem> <thread>)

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
    elseif(ZV_SANITIZE STREQUAL "address" AND NOT ZV_ASAN_ALL AND name IN_LIST ZV_ASAN_LEFT_OUT)
        set(sanitized FALSE)
    elseif(ZV_SANITIZE AND ZV_SANITIZER_SCOPE STREQUAL "core" AND NOT name IN_LIST ZV_CORE_TESTS)
        set(sanitized FALSE)
    endif()
    if(sanitized)
        add_dependencies(zv_test_programs ${name})
    endif()
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${ARG_LIBRARIES})
    target_compile_options(${name} PRIVATE ${ZV_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${name} REUSE_FROM zv_test_headers)
    # Test sources often share helper names in their anonymous namespaces.
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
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

add_test(NAME db_server_memory COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/db_server_memory.sh)
set_tests_properties(db_server_memory PROPERTIES LABELS db SKIP_RETURN_CODE 77 TIMEOUT 300)

add_test(NAME db_server_zombie COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/db_server_zombie.sh)
set_tests_properties(db_server_zombie PROPERTIES LABELS db TIMEOUT 300)

add_test(NAME db_server_slow_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/db_server_slow_stop.sh)
set_tests_properties(db_server_slow_stop PROPERTIES LABELS "unit;slow" TIMEOUT 300)

add_test(NAME db_server_stale_pid COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/db_server_stale_pid.sh)
set_tests_properties(db_server_stale_pid PROPERTIES LABELS db TIMEOUT 300)

add_test(NAME provision_secrets COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/provision_secrets.sh)
set_tests_properties(provision_secrets PROPERTIES
    LABELS "db;slow" SKIP_RETURN_CODE 77 TIMEOUT 900 ENVIRONMENT "ZV_BUILD_DIR=${CMAKE_BINARY_DIR}")

add_test(NAME run_ini_encoding COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/run_ini_encoding.sh)
set_tests_properties(run_ini_encoding PROPERTIES
    LABELS db TIMEOUT 300 ENVIRONMENT "ZV_BUILD_DIR=${CMAKE_BINARY_DIR}")

add_test(NAME run_depot_database COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/run_depot_database.sh)
set_tests_properties(run_depot_database PROPERTIES
    LABELS "db;slow" TIMEOUT 600 ENVIRONMENT "ZV_BUILD_DIR=${CMAKE_BINARY_DIR}")

add_test(NAME run_server_ownership COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/run_server_ownership.sh)
set_tests_properties(run_server_ownership PROPERTIES LABELS db TIMEOUT 900)

add_test(NAME run_scale_sim_restore COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/run_scale_sim_restore.sh)
set_tests_properties(run_scale_sim_restore PROPERTIES LABELS db TIMEOUT 900)

add_test(NAME ini_write_whole COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/ini_write_whole.sh)
set_tests_properties(ini_write_whole PROPERTIES LABELS unit TIMEOUT 120)

add_test(NAME fuzz_input_length COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/fuzz_input_length.sh)
set_tests_properties(fuzz_input_length PROPERTIES LABELS unit TIMEOUT 300)

add_test(NAME virtual_display COMMAND ${CMAKE_SOURCE_DIR}/scripts/tests/virtual_display.sh)
set_tests_properties(virtual_display PROPERTIES LABELS unit TIMEOUT 60)
