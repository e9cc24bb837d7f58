# Project-wide helpers: every subsystem folder is one library, every test
# folder one GoogleTest executable.

set(MIVRA_WARNINGS -Wall -Wextra)
# Reports name their source file relative to the project root, also where a
# compiler cache hands the compiler paths relative to the build folder.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
file(RELATIVE_PATH source_from_build ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" source_from_build "${source_from_build}")
if(source_from_build)
    add_compile_options(-fmacro-prefix-map=${source_from_build}/=)
endif()
set(MIVRA_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/Tests/lsan.supp)

# Linking the many test executables is a large part of a build; lld links
# them in half the time of the default linker.
find_program(MIVRA_LLD ld.lld)
if(MIVRA_LLD)
    add_link_options(-fuse-ld=lld)
    # Compressed debug information takes a fraction of the disk.
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        add_link_options(-Wl,--compress-debug-sections=zlib)
    endif()
endif()

# Libraries compile as unity builds: a batch of sources in one translation
# unit parses the shared headers once. A source that cannot join (its
# internal names clash with a neighbour's) sets SKIP_UNITY_BUILD_INCLUSION.
option(MIVRA_UNITY_BUILD "Compile the libraries in batches of sources" ON)
set(MIVRA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
function(mivra_unity_build name)
    if(MIVRA_UNITY_BUILD)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MIVRA_UNITY_BATCH_SIZE})
    endif()
endfunction()

# Debug builds link the libraries as shared objects: statically linked, each
# of the hundreds of test executables would carry its own sanitized copy of
# the engine, tens of gigabytes in all. Release builds stay static.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(MIVRA_LIBRARY_KIND SHARED)
else()
    set(MIVRA_LIBRARY_KIND STATIC)
endif()

# mivra_library(<target> [DEPS <targets...>])
# Builds every .cpp/.c below the calling folder into one library, except
# those in subfolders that are libraries of their own (they have a
# CMakeLists.txt).
function(mivra_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    file(GLOB_RECURSE nested LIST_DIRECTORIES false ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list_file ${nested})
        get_filename_component(nested_dir ${list_file} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${nested_dir}/")
    endforeach()
    add_library(${name} ${MIVRA_LIBRARY_KIND} ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MIVRA_WARNINGS}>)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    mivra_unity_build(${name})
endfunction()

# The environment every test process runs in. The sanitizer's tracking of
# dynamically loaded libraries' thread-local blocks reads a stale block on
# this C library and crashes its leak check at exit (GL drivers load such
# libraries); those blocks hold none of the engine's memory. Networking
# serves and joins on the loopback only.
set(MIVRA_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${MIVRA_LSAN_SUPPRESSIONS}:print_suppressions=0"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:verify_asan_link_order=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "MIVRA_BIND_ADDRESS=127.0.0.1")
# The software GL driver keeps a block from each load, and the leak check at
# exit cannot name a driver unloaded with its last display. Preloaded, it
# stays mapped and its blocks meet its line in the suppressions. The
# sanitizer's runtime then comes second, so its link-order check is off.
find_file(MIVRA_SOFTWARE_GL_DRIVER swrast_dri.so
          PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
if(MIVRA_SOFTWARE_GL_DRIVER AND CMAKE_BUILD_TYPE STREQUAL "Debug" AND MIVRA_SANITIZER STREQUAL "address")
    list(APPEND MIVRA_TEST_ENVIRONMENT "LD_PRELOAD=${MIVRA_SOFTWARE_GL_DRIVER}")
endif()

# mivra_add_gtest(<test executable>)
# One CTest test per executable, which runs all its tests in one process:
# the script runtime, test games and the like start once per executable, not
# once per test. A failed run names each failed test; one test alone runs
# with --gtest_filter. An executable whose tests take minutes in all sets
# MIVRA_GTEST_SHARDS_<executable> to a count N before mivra_tests: it then
# runs as N CTest tests <executable>_shard<i>, each running every Nth of its
# tests (GoogleTest's sharding), so that CTest spreads it over the cores.
function(mivra_add_gtest name)
    set(shards ${MIVRA_GTEST_SHARDS_${name}})
    if(NOT shards)
        add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${MIVRA_TEST_ENVIRONMENT}")
        return()
    endif()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
        add_test(NAME ${name}_shard${index} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name}_shard${index} PROPERTIES ENVIRONMENT
            "${MIVRA_TEST_ENVIRONMENT};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
endfunction()

# One test executable of mivra_tests.
function(mivra_test_executable name fixtures deps)
    add_executable(${name} ${ARGN})
    target_compile_options(${name} PRIVATE ${MIVRA_WARNINGS})
    target_link_libraries(${name} PRIVATE ${deps} mivra_test_support ${fixtures})
    target_precompile_headers(${name} REUSE_FROM mivra_test_support)
    set_property(TARGET ${name} PROPERTY MIVRA_TEST_FIXTURES ${fixtures})
    mivra_add_gtest(${name})
endfunction()

# mivra_tests([ONE_EXECUTABLE [SEPARATE <files...>]] [DEPS <targets...>])
# Each *Tests.cpp in the calling folder (not below it) becomes one test
# executable, named after its folder and file. Other .cpp files of the
# folder are shared fixtures, compiled once into the object library
# <folder>_TestFixtures that each executable links. Every test links
# mivra_test_support: its main and Tests/TestSupport helpers such as
# LogCapture (records reports).
# With ONE_EXECUTABLE, the folder's tests make one executable <folder>_Tests,
# compiled in batches of files: each file would otherwise load the test
# framework's headers and link on its own, most of a small test's build. A
# folder whose files define stand-ins for engine classes cannot: the class
# registry holds one class of a name per process. SEPARATE files keep
# executables of their own (the thread tests the ThreadSanitizer build runs).
function(mivra_tests)
    cmake_parse_arguments(ARG "ONE_EXECUTABLE" "" "DEPS;SEPARATE" ${ARGN})
    file(GLOB test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Tests.cpp)
    file(GLOB shared_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(REMOVE_ITEM shared_files ${test_files})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/Tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" prefix ${folder})
    set(fixtures "")
    if(shared_files)
        set(fixtures ${prefix}_TestFixtures)
        add_library(${fixtures} OBJECT ${shared_files})
        target_compile_options(${fixtures} PRIVATE ${MIVRA_WARNINGS})
        target_link_libraries(${fixtures} PUBLIC ${ARG_DEPS} mivra_test_support)
        target_precompile_headers(${fixtures} REUSE_FROM mivra_test_support)
    endif()
    if(ARG_ONE_EXECUTABLE)
        set(batched ${test_files})
        list(TRANSFORM ARG_SEPARATE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
        list(REMOVE_ITEM batched ${ARG_SEPARATE})
        set(test_files ${ARG_SEPARATE})
        mivra_test_executable(${prefix}_Tests "${fixtures}" "${ARG_DEPS}" ${batched})
        mivra_unity_build(${prefix}_Tests)
        # In a batch each test file is an included one, and GCC then warns
        # that a test class derives from its file's anonymous fixture.
        target_compile_options(${prefix}_Tests PRIVATE -Wno-subobject-linkage)
    endif()
    foreach(test_file ${test_files})
        get_filename_component(stem ${test_file} NAME_WE)
        mivra_test_executable(${prefix}_${stem} "${fixtures}" "${ARG_DEPS}" ${test_file})
    endforeach()
endfunction()

# mivra_executable(<target> SOURCES <files...> [DEPS <targets...>])
# A helper program: test drivers, tools.
function(mivra_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${MIVRA_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# mivra_benchmark(<target> SOURCES <files...> [DEPS <targets...>])
# In a build with tests, a smoke pass over the benchmark is a test too, so
# that it keeps building and running: each case runs once on the small inputs
# MIVRA_BENCH_SMOKE selects. Its figures come from a Release build.
# Benchmarks keep their fixtures for the life of the process: no leak check.
function(mivra_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${MIVRA_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} mivra_bench_main)
    if(MIVRA_BUILD_TESTS)
        add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.000001)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT
            "MIVRA_BENCH_SMOKE=1;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
endfunction()

# mivra_csharp_assembly(<target> OUTPUT <dll path> SOURCES <files...> [REFERENCES <dlls...>] [DEPENDS <targets...>])
# Compiles C# sources with mcs into a library assembly.
find_program(MCS_PROGRAM mcs)
function(mivra_csharp_assembly name)
    cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES;REFERENCES;DEPENDS" ${ARGN})
    if(NOT MCS_PROGRAM)
        message(FATAL_ERROR "mcs not found: run Tools/install-dependencies.sh")
    endif()
    set(refs "")
    foreach(ref ${ARG_REFERENCES})
        list(APPEND refs "-r:${ref}")
    endforeach()
    get_filename_component(out_dir ${ARG_OUTPUT} DIRECTORY)
    add_custom_command(OUTPUT ${ARG_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND ${MCS_PROGRAM} -nologo -warnaserror+ -target:library -unsafe -debug
                -out:${ARG_OUTPUT} ${refs} ${ARG_SOURCES}
        DEPENDS ${ARG_SOURCES} ${ARG_REFERENCES} ${ARG_DEPENDS}
        COMMENT "Compiling C# assembly ${ARG_OUTPUT}"
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${ARG_OUTPUT})
endfunction()

# mivra_test_game(<name> DESCRIPTION <json> FOLDER <game folder> OUTPUT <file the builder writes>
#                 [SCRIPTS <C# files...>] [ASSEMBLY <dll name>] [BUILDER <program target>]
#                 [TESTS <test targets...>] [DEFINE <macro>])
# A test game folder made at build time by the game builder (or a builder of
# the test's own). With SCRIPTS, they are compiled into the folder's
# "Data/Managed" as ASSEMBLY beside the engine library before the builder
# runs, so that it writes the scripts' fields. Each test target waits for the
# game and gets DEFINE as the folder's path.
function(mivra_test_game name)
    cmake_parse_arguments(ARG "" "DESCRIPTION;FOLDER;OUTPUT;ASSEMBLY;BUILDER;DEFINE" "SCRIPTS;TESTS" ${ARGN})
    if(NOT ARG_BUILDER)
        set(ARG_BUILDER mivra_game_builder)
    endif()
    set(clear_folder COMMAND ${CMAKE_COMMAND} -E rm -rf ${ARG_FOLDER})
    set(script_files "")
    if(ARG_SCRIPTS)
        # The compiled scripts are in the folder already.
        set(clear_folder "")
        set(managed ${ARG_FOLDER}/Data/Managed)
        mivra_csharp_assembly(${name}_assembly OUTPUT ${managed}/${ARG_ASSEMBLY} SOURCES ${ARG_SCRIPTS}
                              REFERENCES ${MIVRA_ENGINE_DLL} DEPENDS MivraEngineAssembly)
        add_custom_command(OUTPUT ${managed}/MivraEngine.dll
            COMMAND ${CMAKE_COMMAND} -E make_directory ${managed}
            COMMAND ${CMAKE_COMMAND} -E copy ${MIVRA_ENGINE_DLL} ${MIVRA_ENGINE_DLL}.mdb ${managed}
            DEPENDS ${MIVRA_ENGINE_DLL} MivraEngineAssembly
            VERBATIM)
        set(script_files ${managed}/${ARG_ASSEMBLY} ${managed}/MivraEngine.dll)
    endif()
    # The builder reads the engine's built-in assets from the sources and the
    # baked ones from the build.
    file(GLOB_RECURSE builtin_shaders CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Runtime/Shaders/Builtin/*.shader
         ${PROJECT_SOURCE_DIR}/Runtime/Shaders/Builtin/*.mat ${PROJECT_SOURCE_DIR}/Runtime/Shaders/Builtin/*.fbx.json
         ${PROJECT_SOURCE_DIR}/Runtime/Shaders/Builtin/*.psd.json)
    # The builder may run scripts: it runs as the tests do.
    add_custom_command(OUTPUT ${ARG_FOLDER}/${ARG_OUTPUT}
        ${clear_folder}
        COMMAND ${CMAKE_COMMAND} -E env ${MIVRA_TEST_ENVIRONMENT}
                $<TARGET_FILE:${ARG_BUILDER}> ${ARG_DESCRIPTION} ${ARG_FOLDER}
        DEPENDS ${ARG_BUILDER} ${ARG_DESCRIPTION} ${script_files} ${builtin_shaders}
                ${MIVRA_BAKED_ASSETS_FOLDER}/Arial.ttf.json
        COMMENT "Building the test game ${name}"
        VERBATIM)
    add_custom_target(${name} DEPENDS ${ARG_FOLDER}/${ARG_OUTPUT} ${script_files})
    foreach(test_target ${ARG_TESTS})
        add_dependencies(${test_target} ${name})
        if(ARG_DEFINE)
            # The folder's shared fixtures may read the game too.
            set(targets ${test_target})
            get_target_property(fixtures ${test_target} MIVRA_TEST_FIXTURES)
            if(fixtures)
                list(APPEND targets ${fixtures})
            endif()
            foreach(target ${targets})
                target_compile_definitions(${target} PRIVATE ${ARG_DEFINE}="${ARG_FOLDER}")
            endforeach()
        endif()
    endforeach()
endfunction()
