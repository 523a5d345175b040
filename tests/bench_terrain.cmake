# Terrain benchmark (not a test): build/orvo_bench_terrain, run on a display
# with ORVO_SOURCE_PATH set; bench/terrain.py builds and runs it.
add_executable(orvo_bench_terrain "${CMAKE_SOURCE_DIR}/bench/terrain_bench.cpp" $<TARGET_OBJECTS:orvo_engine>)
target_compile_options(orvo_bench_terrain PRIVATE ${ORVO_WARNINGS})
target_include_directories(orvo_bench_terrain PRIVATE
  $<TARGET_PROPERTY:orvo_engine,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(orvo_bench_terrain PRIVATE
  $<TARGET_PROPERTY:orvo_engine,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(orvo_bench_terrain PRIVATE
  $<TARGET_PROPERTY:orvo_engine,INTERFACE_LINK_LIBRARIES> pybind11::embed)
