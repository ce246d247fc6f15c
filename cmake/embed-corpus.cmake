# Writes a fuzz target's kept corpus (every file of DIR) as C++ source OUT:
# the table kKeptCorpus of tests/fuzz/kept_corpus.h, each file's bytes as a
# string of hex escapes, 32 bytes to a line.
file(GLOB inputs LIST_DIRECTORIES false "${DIR}/*")
list(SORT inputs)
set(text "// Made by cmake/embed-corpus.cmake from ${DIR}; do not edit.\n#include \"fuzz/kept_corpus.h\"\n\nconst KeptInput kKeptCorpus[] = {\n")
set(count 0)
foreach(input ${inputs})
  get_filename_component(name "${input}" NAME)
  file(SIZE "${input}" size)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # 32 bytes (128 characters of escapes) to a line.
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){32})" "\\1\"\n     \"" escaped "${escaped}")
  string(APPEND text "    {\"${name}\",\n     \"${escaped}\",\n     ${size}},\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  string(APPEND text "    {\"\", \"\", 0},\n")
endif()
string(APPEND text "};\nconst std::size_t kKeptCorpusSize = ${count};\n")
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
