# Fails when a source of ours includes a header of ours by anything but its path from the
# repository root ("engine/lstm/LstmModel.h"): a bare name still compiles beside its header, so
# the rule would wear away unnoticed. The framework's generated BinaryData.h is the one exception.
#   cmake -DQUILLON_SOURCE_ROOT=<repo> -P cmake/CheckIncludes.cmake
if(NOT QUILLON_SOURCE_ROOT)
    message(FATAL_ERROR "QUILLON_SOURCE_ROOT not set")
endif()

file(GLOB_RECURSE sources
    "${QUILLON_SOURCE_ROOT}/engine/*.h" "${QUILLON_SOURCE_ROOT}/engine/*.cpp"
    "${QUILLON_SOURCE_ROOT}/editor/*.h" "${QUILLON_SOURCE_ROOT}/editor/*.cpp"
    "${QUILLON_SOURCE_ROOT}/tests/*.h" "${QUILLON_SOURCE_ROOT}/tests/*.cpp"
    "${QUILLON_SOURCE_ROOT}/bench/*.h" "${QUILLON_SOURCE_ROOT}/bench/*.cpp")
list(FILTER sources EXCLUDE REGEX "/bench/third_party/")

set(offences "")
set(checked 0)
foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        math(EXPR checked "${checked} + 1")
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
        if(target STREQUAL "BinaryData.h")
            continue()
        endif()
        if(NOT target MATCHES "^(engine|editor|tests|bench)/" OR NOT EXISTS "${QUILLON_SOURCE_ROOT}/${target}")
            file(RELATIVE_PATH where "${QUILLON_SOURCE_ROOT}" "${source}")
            string(APPEND offences "\n  ${where}: \"${target}\"")
        endif()
    endforeach()
endforeach()

if(offences)
    message(FATAL_ERROR "includes that do not name their path from the repository root:${offences}")
endif()
message(STATUS "${checked} includes checked: each names its path from the repository root")
