# Runs the include checker over a tree of known faults (TREE) with the real table (TABLE).
# Every line of the tree marked "layer-error" must come out as "PATH:LINE: error:", and no
# other line may: so the fixture is the table of cases, an allowed include simply unmarked.
get_filename_component(TREE "${TREE}" ABSOLUTE)
execute_process(COMMAND "${CHECKER}" "${TABLE}" "${TREE}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 1)
    message(FATAL_ERROR "expected exit code 1 for a tree with faults, got ${result}\n${output}${errors}")
endif()

file(GLOB_RECURSE sources RELATIVE "${TREE}" "${TREE}/*.h" "${TREE}/*.cpp")
set(expected 0)
foreach(source IN LISTS sources)
    file(STRINGS "${TREE}/${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "layer-error")
            math(EXPR expected "${expected} + 1")
            string(FIND "${output}" "${source}:${number}: error:" at)
            if(at EQUAL -1)
                message(SEND_ERROR "not reported: ${source}:${number}: ${line}")
            endif()
        endif()
    endforeach()
endforeach()

string(REGEX MATCHALL ": error: " reported "${output}")
list(LENGTH reported count)
if(NOT count EQUAL expected)
    message(FATAL_ERROR "expected ${expected} errors, got ${count}:\n${output}")
endif()
message(STATUS "${output}")
