# bench_slp: decoding speed of the SLP decoder against a plain pixel copy
# (a program, not a test: run build/bench_slp with ORVO_SOURCE_PATH set).
add_executable(bench_slp "${CMAKE_SOURCE_DIR}/bench/bench_slp.cpp" $<TARGET_OBJECTS:orvo_engine>)
target_compile_options(bench_slp PRIVATE ${ORVO_WARNINGS})
target_include_directories(bench_slp PRIVATE $<TARGET_PROPERTY:orvo_engine,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(bench_slp PRIVATE $<TARGET_PROPERTY:orvo_engine,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(bench_slp PRIVATE $<TARGET_PROPERTY:orvo_engine,INTERFACE_LINK_LIBRARIES> pybind11::embed)
