# Benchmark programs (not tests). Each links the engine and an embedded
# interpreter; the Python drivers in bench/ build and run them on a display.
# They are built with everything else, so that the benchmarks test
# (tests/python/test_benchmarks.py) can run each of them once.
function(orvo_benchmark name source)
  add_executable(${name} "${CMAKE_SOURCE_DIR}/bench/${source}")
  target_compile_options(${name} PRIVATE ${ORVO_WARNINGS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE orvo_engine pybind11::embed)
endfunction()

orvo_benchmark(orvo_bench_terrain terrain_bench.cpp)
orvo_benchmark(orvo_bench_units units_bench.cpp)
orvo_benchmark(orvo_bench_slp slp_bench.cpp)
orvo_benchmark(orvo_bench_ui ui_bench.cpp)
