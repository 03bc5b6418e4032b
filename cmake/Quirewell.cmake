# Helpers that keep each library's CMakeLists.txt to a few lines.

set(QW_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# qw_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Builds libs/NAME as target quirewell_NAME with alias qw::NAME.
function(qw_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_SOURCES)
    message(FATAL_ERROR "library ${name} has no sources: ${CMAKE_CURRENT_SOURCE_DIR}/src is empty or missing")
  endif()
  add_library(quirewell_${name} STATIC ${A_SOURCES})
  add_library(qw::${name} ALIAS quirewell_${name})
  target_include_directories(quirewell_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                             PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(quirewell_${name} PRIVATE ${QW_WARNINGS})
  target_link_libraries(quirewell_${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# qw_tests(NAME SOURCES ... [DEPS ...]): a GoogleTest binary registered with CTest.
function(qw_tests name)
  if(NOT QW_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${QW_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QW_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# qw_fuzz(NAME SOURCE [DEPS ...]): a libFuzzer target in the fuzz preset.
function(qw_fuzz name source)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "fuzz targets need clang with libFuzzer (use the fuzz preset; scripts/install-deps fuzz)")
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# qw_bench(NAME SOURCES ... [DEPS ...]): a Google Benchmark binary.
function(qw_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
