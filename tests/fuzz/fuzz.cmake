# The fuzz targets of tests/fuzz/, one file each, and the replay of their kept
# corpora. In every build each target's corpus (tests/fuzz/corpus/<target>/)
# is built into a test program that runs every input through the target;
# with TARV_FUZZ (clang) each target is also a libFuzzer program, fuzz_<target>,
# which tools/fuzz runs.
# Each entry: the target, its replay's test suite, where it runs (all, or
# posix: the directory search it fuzzes is the POSIX one), what it links.
set(tarv_fuzz_targets
  "key_decoder|KeyDecoderCorpus|all|tarv_console"
  "piped_keys|PipedKeysCorpus|all|tarv_platform"
  "arguments|ArgumentsCorpus|all|tarv_runtime"
  "command_tail|CommandTailCorpus|all|tarv_screen"
  "rewrite_pass|RewritePassCorpus|all|tarv_rewrite"
  "config_file|ConfigFileCorpus|all|tarv_config"
  "log_opening|LogOpeningCorpus|all|tarv_log"
  "file_exists|FileExistsCorpus|posix|tarv_platform")
set(tarv_fuzz_programs)
foreach(entry ${tarv_fuzz_targets})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 target)
  list(GET entry 1 suite)
  list(GET entry 2 where)
  list(GET entry 3 links)
  if(where STREQUAL "posix" AND (WIN32 OR TARV_DOS))
    continue()
  endif()
  set(sources ${PROJECT_SOURCE_DIR}/tests/fuzz/${target}_fuzz.cc ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_support.cc)
  if(target STREQUAL "command_tail" AND NOT WIN32)
    # The Windows build's parser, built for this system.
    list(APPEND sources ${PROJECT_SOURCE_DIR}/src/platform/windows/command_tail.cc ${PROJECT_SOURCE_DIR}/src/platform/windows/wide_text.cc)
  endif()
  set(corpus_dir ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${target})
  file(GLOB corpus_files CONFIGURE_DEPENDS ${corpus_dir}/*)
  set(corpus_source ${CMAKE_BINARY_DIR}/fuzz/${target}_corpus.cc)
  add_custom_command(OUTPUT ${corpus_source}
    COMMAND ${CMAKE_COMMAND} -DDIR=${corpus_dir} -DOUT=${corpus_source}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed-corpus.cmake
    DEPENDS ${corpus_files} ${PROJECT_SOURCE_DIR}/cmake/embed-corpus.cmake
    COMMENT "The kept corpus of ${target}")
  add_executable(${target}_corpus_tests ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus_replay_test.cc ${corpus_source} ${sources})
  target_compile_definitions(${target}_corpus_tests PRIVATE TARV_FUZZ_SUITE=${suite})
  target_link_libraries(${target}_corpus_tests PRIVATE ${links} tarv_test_support GTest::gtest_main)
  tarv_register_tests(${target}_corpus_tests)
  if(TARV_FUZZ)
    add_executable(fuzz_${target} ${sources})
    target_link_libraries(fuzz_${target} PRIVATE ${links} tarv_test_support)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    list(APPEND tarv_fuzz_programs fuzz_${target})
  endif()
endforeach()
if(TARV_FUZZ)
  add_custom_target(fuzz_targets DEPENDS ${tarv_fuzz_programs})
endif()
