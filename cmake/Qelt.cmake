# Helpers shared by the project's CMake files.

# qelt_add_library(<name> DIRS <dir>... DEPS <libs>...)
# A static library made of every .cpp under the given folders (relative to the project root).
function(qelt_add_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB dir_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.c")
        list(APPEND sources ${dir_sources})
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        if(ARG_DEPS)
            target_link_libraries(${name} PUBLIC ${ARG_DEPS})
        endif()
    else()
        # Header-only so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        if(ARG_DEPS)
            target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        endif()
    endif()
endfunction()

# Every test program shares one precompiled GoogleTest/GoogleMock header, made once by a small object library.
function(qelt_use_test_pch name)
    if(NOT TARGET qelt_test_pch)
        add_library(qelt_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/TestPch.cpp)
        target_link_libraries(qelt_test_pch PRIVATE GTest::gtest GTest::gmock)
        target_include_directories(qelt_test_pch PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
        target_precompile_headers(qelt_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <functional> <memory>
                                  <string> <vector>)
        if(NOT QELT_SANITIZE STREQUAL "none")
            target_compile_options(qelt_test_pch PRIVATE -O0)
        endif()
    endif()
    target_precompile_headers(${name} REUSE_FROM qelt_test_pch)
endfunction()

# qelt_add_test_dir(<name> <dir> DEPS <libs>... [LABELS <labels>...] [SERIAL])
# SERIAL: the tests run alone, for tests that drive a display with real input events or time a child program.
# One GoogleTest executable from every .cpp in tests/<dir>; each TEST becomes a CTest test. Programs labelled tsan
# also belong to the target qelt_tsan_tests.
function(qelt_add_test_dir name dir)
    cmake_parse_arguments(ARG "SERIAL" "" "DEPS;LABELS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Every test runs in a process of its own: a position-dependent program starts without the million relative
    # relocations a position-independent one of this size needs, about a third of a second less per test.
    # ThreadSanitizer wants position-independent programs, so its build keeps them.
    if(NOT QELT_SANITIZE STREQUAL "tsan")
        target_link_options(${name} PRIVATE -no-pie)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    # No path of the checkout on the compile line (tests find it at run time, support/SourceTree.h): the objects are
    # then the same in every checkout, and a compiler cache shares them between clones.
    qelt_use_test_pch(${name})
    # Sanitizer builds: the code under test stays optimised, the test bodies themselves (heavy macro expansions
    # that the sanitizers instrument) are compiled without optimisation, which halves their build time.
    if(NOT QELT_SANITIZE STREQUAL "none")
        target_compile_options(${name} PRIVATE -O0)
    endif()
    # Every test gets a RUN_SERIAL value, so the property list never holds an empty label list out of place.
    if(ARG_SERIAL)
        set(run_serial TRUE)
    else()
        set(run_serial FALSE)
    endif()
    # Every test sees only the project's fonts (cmake/TestFonts.cmake). LeakSanitizer's tracer can crash beside
    # the GL driver's render threads at the exit of a window test, so window tests run without leak checking; every
    # other test keeps it.
    # An empty value would drop out of the property list and shift the names after it: LABELS comes only with labels.
    set(properties ENVIRONMENT "FONTCONFIG_FILE=${QELT_TEST_FONTCONFIG_FILE}")
    if("gui" IN_LIST ARG_LABELS)
        list(APPEND properties ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
    endif()
    if(ARG_LABELS)
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    # Listing the tests starts the program; on a loaded machine a sanitizer build can take longer than the default
    # five seconds for that, which would fail the run without a test having failed.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES RUN_SERIAL ${run_serial} ${properties})
    # The programs of the ThreadSanitizer run, built together by the target qelt_tsan_tests.
    if("tsan" IN_LIST ARG_LABELS)
        set_property(GLOBAL APPEND PROPERTY QELT_TSAN_TEST_TARGETS ${name})
    endif()
endfunction()
