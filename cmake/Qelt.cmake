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
        # The ThreadSanitizer build compiles the libraries again only for the thread tests, and CI waits for it
        # after the other tests: its objects take the standard headers precompiled (cmake/StandardHeaders.h).
        if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND QELT_SANITIZE STREQUAL "tsan")
            set(pch "${CMAKE_BINARY_DIR}/StandardHeaders.h.pch")
            qelt_precompiled_header(qelt_library_pch "${PROJECT_SOURCE_DIR}/cmake/StandardHeaders.h" "${pch}")
            target_compile_options(${name} PRIVATE -include-pch "${pch}")
            set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS "${pch}")
            add_dependencies(${name} qelt_library_pch)
        endif()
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

# qelt_precompiled_header(<target> <header> <pch> [flags...])
# Precompiles a header of system headers for clang with the flags of this build's objects (clang refuses a header
# made with others) plus the given ones, and names the target that makes it. cmake/precompile-header.sh makes
# it so that it holds no path of the checkout, and a compiler cache still shares the objects that include it between
# clones. Templates the header leaves pending are instantiated once in it, not again in every object.
function(qelt_precompiled_header name header pch)
    if(TARGET ${name})
        return()
    endif()
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
    get_directory_property(options DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
    list(APPEND flags ${options} ${ARGN} -std=c++${CMAKE_CXX_STANDARD} -fpch-instantiate-templates)
    add_custom_command(OUTPUT "${pch}"
                       COMMAND "${PROJECT_SOURCE_DIR}/cmake/precompile-header.sh" "${header}" "${pch}"
                               "${CMAKE_CXX_COMPILER}" ${flags}
                       DEPENDS "${header}" "${PROJECT_SOURCE_DIR}/cmake/precompile-header.sh"
                       COMMENT "Precompiling ${header}"
                       VERBATIM)
    add_custom_target(${name} DEPENDS "${pch}")
endfunction()

# With clang, every test program includes one precompiled GoogleTest/GoogleMock header (tests/support/TestPch.h),
# which spares each test object about a second of parsing. Sets QELT_TEST_PCH in the caller.
function(qelt_test_precompiled_header)
    set(pch "${CMAKE_BINARY_DIR}/tests/TestPch.h.pch")
    set(flags "")
    if(NOT QELT_SANITIZE STREQUAL "none")
        list(APPEND flags -O0)
    endif()
    # GoogleTest's own flags (its threading switch) as its package hands them to the test programs.
    foreach(property INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(values GTest::gtest ${property})
        if(values)
            if(property STREQUAL "INTERFACE_COMPILE_DEFINITIONS")
                list(TRANSFORM values PREPEND -D)
            endif()
            list(APPEND flags ${values})
        endif()
    endforeach()
    qelt_precompiled_header(qelt_test_pch "${PROJECT_SOURCE_DIR}/tests/support/TestPch.h" "${pch}" ${flags})
    set(QELT_TEST_PCH "${pch}" PARENT_SCOPE)
endfunction()

# qelt_add_test_dir(<name> <dir> DEPS <libs>... [LABELS <labels>...] [SERIAL])
# SERIAL: the tests run alone, for tests that drive a display with real input events or time a child program.
# One GoogleTest executable from every .cpp in tests/<dir>; each suite of it becomes a CTest test. Programs labelled tsan
# also belong to the target qelt_tsan_tests.
function(qelt_add_test_dir name dir)
    cmake_parse_arguments(ARG "SERIAL" "" "DEPS;LABELS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Every suite runs in a process of its own: a position-dependent program starts without the million relative
    # relocations a position-independent one of this size needs, about a third of a second less per process.
    # ThreadSanitizer wants position-independent programs, so its build keeps them.
    if(NOT QELT_SANITIZE STREQUAL "tsan")
        target_link_options(${name} PRIVATE -no-pie)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    # No path of the checkout on the compile line (tests find it at run time, support/SourceTree.h): the objects are
    # then the same in every checkout, and a compiler cache shares them between clones.
    # Sanitizer builds: the code under test stays optimised, the test bodies themselves (heavy macro expansions
    # that the sanitizers instrument) are compiled without optimisation, which halves their build time.
    if(NOT QELT_SANITIZE STREQUAL "none")
        target_compile_options(${name} PRIVATE -O0)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        qelt_test_precompiled_header()
        target_compile_options(${name} PRIVATE -include-pch "${QELT_TEST_PCH}")
        set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS "${QELT_TEST_PCH}")
        add_dependencies(${name} qelt_test_pch)
    endif()
    if(ARG_SERIAL)
        set(run_serial TRUE)
    else()
        set(run_serial FALSE)
    endif()
    # Every test sees only the project's fonts (cmake/TestFonts.cmake). LeakSanitizer's tracer can crash beside
    # the GL driver's render threads at the exit of a window test, so window tests run without leak checking; every
    # other test keeps it.
    # Properties go as name and value pairs: an empty value would drop out of the list and shift the names after it,
    # so LABELS comes only with labels.
    set(properties ENVIRONMENT "FONTCONFIG_FILE=${QELT_TEST_FONTCONFIG_FILE}")
    # Each window test runs on an X server of its own (scripts/private-display.sh), so that no other test's window
    # covers its window and makes it draw frames it would not draw alone.
    set(launcher "")
    if("gui" IN_LIST ARG_LABELS)
        list(APPEND properties ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
        set(launcher "${PROJECT_SOURCE_DIR}/scripts/private-display.sh")
    endif()
    # A list value travels with "|" for ";" (cmake/TestSuites.cmake turns it back).
    if(ARG_LABELS)
        string(REPLACE ";" "|" labels "${ARG_LABELS}")
        list(APPEND properties LABELS "${labels}")
    endif()
    list(APPEND properties RUN_SERIAL ${run_serial})
    # One CTest test a GoogleTest suite (cmake/TestSuites.cmake lists them when CTest starts): every suite runs in a
    # process of its own, its tests one after the other.
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(program [==[$<TARGET_FILE:${name}>]==])
set(working_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(suites_file [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(properties [==[${properties}]==])
set(launcher [==[${launcher}]==])
set(settings_file [==[${include_file}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
    # The programs of the ThreadSanitizer run, built together by the target qelt_tsan_tests.
    if("tsan" IN_LIST ARG_LABELS)
        set_property(GLOBAL APPEND PROPERTY QELT_TSAN_TEST_TARGETS ${name})
    endif()
endfunction()

# Loads the argument-order check into the compile of every C++ object of the targets under <dir> (except the check
# itself). A fingerprint of the check's source goes on the command line, so that a changed check compiles everything
# again instead of taking objects from the compiler cache that the old one passed.
function(qelt_check_argument_order dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    set(source "${PROJECT_SOURCE_DIR}/cmake/argument-order/ArgumentOrderCheck.cpp")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    file(SHA1 "${source}" fingerprint)
    string(SUBSTRING "${fingerprint}" 0 12 fingerprint)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(target MATCHES "^qelt_argument_order_" OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        add_dependencies(${target} qelt_argument_order_ready)
        # Named from the build folder, where the compiles run: the compiler cache hashes this path as written,
        # and an absolute one would keep a clone at another path from the objects an earlier one compiled.
        target_compile_options(${target} PRIVATE
            "$<$<COMPILE_LANGUAGE:CXX>:-fplugin=$<PATH:RELATIVE_PATH,$<TARGET_FILE:qelt_argument_order_check>,${CMAKE_BINARY_DIR}>>"
            "$<$<COMPILE_LANGUAGE:CXX>:-fplugin-arg-argument-order-${fingerprint}>")
    endforeach()
    get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        qelt_check_argument_order("${subdirectory}")
    endforeach()
endfunction()
