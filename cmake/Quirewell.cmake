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

# qw_tests(NAME SOURCES ... [DEPS ...]): a GoogleTest binary registered with CTest, linked with the
# test support library.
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
  target_link_libraries(${name} PRIVATE ${A_DEPS} qw::test_support GTest::gtest GTest::gtest_main GTest::gmock)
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

# qw_system_library(NAME [PROGRAMS_ONLY] MODULE...): the target qw::sys::NAME for the pkg-config MODULEs.
# With QW_STATIC_DEPS the programs link these libraries' archives where every one a module needs is
# installed: a program's start then binds none of their symbols, which was most of its start-up
# time. All archives go into one group at the end of the link (see qw_system_libraries_done), so
# their order among themselves does not matter. The C and C++ runtimes stay shared.
# With PROGRAMS_ONLY the archives go only into programs marked by qw_static_runtime, and every other
# binary links the shared library: for a library too large to copy into each test binary.
option(QW_STATIC_DEPS "Link third-party libraries from their archives where installed" ON)
set(QW_ALWAYS_SHARED c m dl rt pthread stdc++ gcc_s)
find_package(PkgConfig REQUIRED)
if(NOT TARGET qw_sys_archives)
  add_library(qw_sys_archives INTERFACE)
endif()

function(qw_system_library name)
  cmake_parse_arguments(A "PROGRAMS_ONLY;ON_DEMAND" "" "" ${ARGN})
  pkg_check_modules(QW_PC_${name} REQUIRED QUIET ${A_UNPARSED_ARGUMENTS})
  add_library(qw_sys_${name} INTERFACE)
  add_library(qw::sys::${name} ALIAS qw_sys_${name})
  target_include_directories(qw_sys_${name} SYSTEM INTERFACE ${QW_PC_${name}_INCLUDE_DIRS})
  target_compile_options(qw_sys_${name} INTERFACE ${QW_PC_${name}_CFLAGS_OTHER})
  set(archives)
  set(plain)
  set(static ${QW_STATIC_DEPS})
  if(static)
    foreach(lib IN LISTS QW_PC_${name}_STATIC_LIBRARIES)
      if(lib IN_LIST QW_ALWAYS_SHARED)
        list(APPEND plain ${lib})
        continue()
      endif()
      find_library(QW_ARCHIVE_${lib} NAMES lib${lib}.a HINTS ${QW_PC_${name}_STATIC_LIBRARY_DIRS})
      if(NOT QW_ARCHIVE_${lib})
        set(static OFF)  # one missing archive: the whole module links shared
        break()
      endif()
      list(APPEND archives ${QW_ARCHIVE_${lib}})
    endforeach()
  endif()
  set(shared ${QW_PC_${name}_LINK_LIBRARIES} ${QW_PC_${name}_LDFLAGS_OTHER})
  if(static AND A_PROGRAMS_ONLY)
    set(program "$<BOOL:$<TARGET_PROPERTY:QW_STATIC_RUNTIME>>")
    foreach(lib IN LISTS archives plain QW_PC_${name}_STATIC_LDFLAGS_OTHER)
      target_link_libraries(qw_sys_${name} INTERFACE "$<${program}:${lib}>")
    endforeach()
    foreach(lib IN LISTS shared)
      target_link_libraries(qw_sys_${name} INTERFACE "$<$<NOT:${program}>:${lib}>")
    endforeach()
  elseif(static AND A_ON_DEMAND)
    # Left out of the programs marked by qw_${name}_on_demand, which load the shared library at
    # their first call into it. The archives need none of the group's.
    set(on_demand "$<BOOL:$<TARGET_PROPERTY:QW_${name}_ON_DEMAND>>")
    foreach(lib IN LISTS archives)
      target_link_libraries(qw_sys_${name} INTERFACE "$<$<NOT:${on_demand}>:${lib}>")
    endforeach()
    target_link_libraries(qw_sys_${name} INTERFACE ${plain} ${QW_PC_${name}_STATIC_LDFLAGS_OTHER})
    set(QW_${name}_ARCHIVES ${archives} PARENT_SCOPE)
  elseif(static)
    set_property(GLOBAL APPEND PROPERTY QW_SYS_ARCHIVES ${archives})
    set_property(GLOBAL APPEND PROPERTY QW_SYS_PLAIN ${plain} ${QW_PC_${name}_STATIC_LDFLAGS_OTHER})
    target_link_libraries(qw_sys_${name} INTERFACE qw_sys_archives)
  else()
    target_link_libraries(qw_sys_${name} INTERFACE ${shared})
  endif()
endfunction()

# Called once after every library is declared: the archives as one group the linker rescans.
function(qw_system_libraries_done)
  get_property(archives GLOBAL PROPERTY QW_SYS_ARCHIVES)
  get_property(plain GLOBAL PROPERTY QW_SYS_PLAIN)
  if(archives)
    list(REMOVE_DUPLICATES archives)
    list(JOIN archives "," joined)
    target_link_libraries(qw_sys_archives INTERFACE "$<LINK_GROUP:RESCAN,${joined}>")
  endif()
  if(plain)
    list(REMOVE_DUPLICATES plain)
    target_link_libraries(qw_sys_archives INTERFACE ${plain})
  endif()
endfunction()

# qw::fmt: the formatting library, its compiled part built from the installed headers.
function(qw_fmt_library)
  find_package(fmt REQUIRED)
  get_target_property(dirs fmt::fmt INTERFACE_INCLUDE_DIRECTORIES)
  add_library(qw_fmt STATIC ${PROJECT_SOURCE_DIR}/cmake/fmt/format.cpp)
  add_library(qw::fmt ALIAS qw_fmt)
  target_include_directories(qw_fmt SYSTEM PUBLIC ${dirs})
  target_compile_options(qw_fmt PRIVATE -w)
endfunction()

# qw_static_runtime(TARGET): the program also links the C++ runtime and the PROGRAMS_ONLY system
# libraries statically, so that its start loads and binds no shared C++ library at all. Not under the sanitizers, whose runtimes
# expect the shared C++ runtime.
function(qw_static_runtime target)
  if(NOT QW_STATIC_DEPS OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
  endif()
  set_property(TARGET ${target} PROPERTY QW_STATIC_RUNTIME ON)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()

# Sanitizer builds run the programs several times slower: their presets set this factor, which
# stretches the time limits of the tests added so far in the calling folder and, through the
# environment, every wait inside their scripts.
set(QW_TEST_TIME_SCALE 1 CACHE STRING "factor on the end-to-end tests' waits and time limits")
function(qw_scale_e2e_tests)
  if(QW_TEST_TIME_SCALE EQUAL 1)
    return()
  endif()
  get_directory_property(e2e_tests TESTS)
  foreach(t IN LISTS e2e_tests)
    get_test_property(${t} TIMEOUT limit)
    if(limit)
      math(EXPR limit "${limit} * ${QW_TEST_TIME_SCALE}")
      set_tests_properties(${t} PROPERTIES TIMEOUT ${limit})
    endif()
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT QW_TEST_TIME_SCALE=${QW_TEST_TIME_SCALE})
    # The slow unwinder the address-sanitizer tests ask for deadlocks when the GL driver registers
    # the unwind tables of the code it compiles. The remote-controlled desktop tests keep the fast
    # one; the tests that check the exit status, and so the leak check, draw with the driver that
    # compiles nothing (too slow for the channel's input limits).
    get_test_property(${t} LABELS labels)
    if(labels MATCHES "control")
      set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT ASAN_OPTIONS=fast_unwind_on_malloc=1)
    elseif(labels MATCHES "desktop")
      set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT GALLIUM_DRIVER=softpipe)
    endif()
  endforeach()
endfunction()

# qw_crypto_on_demand(TARGET): the program calls the cryptography library through the stubs of
# cmake/crypto_on_demand.S, which load its shared library at the first call, instead of linking its
# archive: its tables and its default provider's were 88 of the 177 pages of pointers relocated,
# each copied, at every start of quirewell-cli, whose reports open no encrypted or signed file.
# Where the archive is not linked, or under the sanitizers, or off x86-64, it links as before.
function(qw_crypto_on_demand target)
  if(NOT QW_crypto_ARCHIVES OR CMAKE_CXX_FLAGS MATCHES "-fsanitize" OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    return()
  endif()
  set_property(TARGET ${target} PROPERTY QW_crypto_ON_DEMAND ON)
  target_compile_definitions(${target} PRIVATE QW_CRYPTO_ON_DEMAND)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/crypto_on_demand.S
                 ${PROJECT_SOURCE_DIR}/cmake/crypto_on_demand.c)
  target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:qw_sys_crypto,INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

# qw_packed_relocations(TARGET): the program's relative relocations packed (DT_RELR), where lld
# links it and the C library loads such programs. The 41,000 relocations of quirewell-cli took a
# megabyte that every start read in full; packed they take 11 KB.
include(CheckCSourceRuns)
function(qw_packed_relocations target)
  if(NOT QW_USES_LLD)
    return()
  endif()
  if(NOT DEFINED QW_PACKED_RELOCATIONS)
    file(READ ${PROJECT_SOURCE_DIR}/cmake/packed_relocations.c reference)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld -Wl,--pack-dyn-relocs=relr)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    check_c_source_runs("${reference}
static void* p = &p;
int main(void) { (void)qw_packed_relocations_version(); return p != &p; }" QW_PACKED_RELOCATIONS)
  endif()
  if(QW_PACKED_RELOCATIONS)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/packed_relocations.c)
    target_link_options(${target} PRIVATE -Wl,--pack-dyn-relocs=relr)
  endif()
endfunction()
