# Run by CTest before the tests start (each test program's include file, see qelt_add_test_dir): lists the program's
# GoogleTest suites and adds one CTest test a suite, named <program>/<suite>, that runs the suite's tests in one
# process. A process a test cost about 0.4 s each under the sanitizers, more than most tests themselves.
#
# Expects: program, working_dir, suites_file (where the list is kept until the program changes), properties (a list
# of property names and values, one value each), launcher (a program that runs each test's command, or empty),
# settings_file (the file that sets these; the list is written again when it or this file changes).

function(qelt_write_suite_tests)
    execute_process(COMMAND "${program}" --gtest_list_tests
                    WORKING_DIRECTORY "${working_dir}"
                    OUTPUT_VARIABLE listing
                    ERROR_VARIABLE listing_errors
                    RESULT_VARIABLE result
                    TIMEOUT 60)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${program} failed (${result}):\n${listing}\n${listing_errors}")
    endif()
    get_filename_component(program_name "${program}" NAME)
    string(REPLACE "\n" ";" lines "${listing}")
    set(script "")
    foreach(line IN LISTS lines)
        # Suite lines stand at the left and end in a dot; typed suites carry a comment after it.
        if(NOT line MATCHES "^([^ #]+)\\.( +#.*)?$")
            continue()
        endif()
        set(suite "${CMAKE_MATCH_1}")
        if(suite MATCHES "^DISABLED_|/DISABLED_")
            continue()
        endif()
        set(test_name "${program_name}/${suite}")
        set(command "")
        if(launcher)
            set(command "[==[${launcher}]==] ")
        endif()
        string(APPEND script "add_test([==[${test_name}]==] ${command}[==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n")
        string(APPEND script "set_tests_properties([==[${test_name}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==]")
        list(LENGTH properties count)
        if(count GREATER 0)
            math(EXPR last "${count} - 1")
            foreach(index RANGE 0 ${last} 2)
                math(EXPR value_index "${index} + 1")
                list(GET properties ${index} key)
                list(GET properties ${value_index} value)
                string(REPLACE "|" ";" value "${value}")
                string(APPEND script " ${key} [==[${value}]==]")
            endforeach()
        endif()
        string(APPEND script ")\n")
    endforeach()
    file(WRITE "${suites_file}" "${script}")
endfunction()

if(NOT EXISTS "${program}")
    # Not built: one failing test says so instead of the program's tests silently missing from the run.
    get_filename_component(program_name "${program}" NAME)
    add_test("${program_name}_NOT_BUILT" "${program}")
    # With the program's labels, so that a run of one label (the thread tests') fails on it too.
    list(FIND properties LABELS labels_at)
    if(labels_at GREATER_EQUAL 0)
        math(EXPR labels_at "${labels_at} + 1")
        list(GET properties ${labels_at} labels)
        string(REPLACE "|" ";" labels "${labels}")
        set_tests_properties("${program_name}_NOT_BUILT" PROPERTIES LABELS "${labels}")
    endif()
elseif(NOT EXISTS "${suites_file}" OR "${program}" IS_NEWER_THAN "${suites_file}"
       OR "${settings_file}" IS_NEWER_THAN "${suites_file}" OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${suites_file}")
    qelt_write_suite_tests()
    include("${suites_file}")
else()
    include("${suites_file}")
endif()
