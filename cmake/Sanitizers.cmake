if(TELLARO_SANITIZE)
  add_compile_options(-fsanitize=${TELLARO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TELLARO_SANITIZE})
endif()

# Fuzz builds instrument every library for coverage, not only the fuzz
# targets' own sources, so that the fuzzer can see into the code under test.
if(TELLARO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
