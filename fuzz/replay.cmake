# Replays a fuzz target's committed corpus as an ordinary test, with any compiler and without
# libFuzzer: qmx_fuzz_replay(<target> LIBS <libraries>) for fuzz/<target>.cpp and
# fuzz/corpus/<target>/.
set(QMX_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

function(qmx_fuzz_replay target)
    cmake_parse_arguments(R "" "" "LIBS" ${ARGN})
    set(name replay_${target})
    add_executable(${name} ${QMX_FUZZ_DIR}/${target}.cpp ${QMX_FUZZ_DIR}/replay_main.cpp
                           ${QMX_FUZZ_DIR}/fuzz_support.h)
    target_link_libraries(${name} PRIVATE ${R_LIBS})
    add_test(NAME ${name} COMMAND ${name} ${QMX_FUZZ_DIR}/corpus/${target})
endfunction()
