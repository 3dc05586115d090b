# tellaro_embed(target symbol file): links the bytes of `file` into `target`
# as `symbol_begin` .. `symbol_end`, re-assembled whenever the file changes.
function(tellaro_embed target symbol file)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  file(WRITE "${asm}.in"
    ".section .rodata\n"
    ".balign 16\n"
    ".global ${symbol}_begin\n"
    "${symbol}_begin:\n"
    ".incbin \"${file}\"\n"
    ".global ${symbol}_end\n"
    "${symbol}_end:\n"
    ".section .note.GNU-stack,\"\",@progbits\n")
  configure_file("${asm}.in" "${asm}" COPYONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
