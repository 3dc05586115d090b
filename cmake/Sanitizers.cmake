if(TELLARO_SANITIZE)
  add_compile_options(-fsanitize=${TELLARO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TELLARO_SANITIZE})
endif()
