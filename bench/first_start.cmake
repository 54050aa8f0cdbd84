# A game's first start in a fresh suite home, timed from the spawn to the
# exit of the built programs (first_start.cpp), with every sync made slower
# by a preload of its own (first_start/slow_syncs.cpp). Included by
# CMakeLists.txt here, and by bench/against.sh into a base that has no such
# file.
# The preload goes into the games, built without the sanitizers (their
# runtime would have to come first).
add_library(zeph_slow_syncs SHARED ${CMAKE_CURRENT_LIST_DIR}/first_start/slow_syncs.cpp)
get_target_property(slow_syncs_options zeph_slow_syncs COMPILE_OPTIONS)
if(slow_syncs_options)
  list(FILTER slow_syncs_options EXCLUDE REGEX "sanitize")
  set_target_properties(zeph_slow_syncs PROPERTIES COMPILE_OPTIONS "${slow_syncs_options}")
endif()
set_target_properties(zeph_slow_syncs PROPERTIES LINK_OPTIONS "")
target_link_libraries(zeph_slow_syncs PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(bench_first_start PRIVATE
    ZEPH_TESSEL="$<TARGET_FILE:tessel>" ZEPH_ZEPHYRHOLMS="$<TARGET_FILE:zephyrholms>"
    ZEPH_DATA="${CMAKE_BINARY_DIR}/data" ZEPH_SLOW_SYNCS_LIBRARY="$<TARGET_FILE:zeph_slow_syncs>")
add_dependencies(bench_first_start tessel zephyrholms zeph_data zeph_slow_syncs)
