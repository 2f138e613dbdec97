# Embedding raw files unchanged as constant byte arrays.
#
# kx_embed_file(<out-sources-var> <symbol> <file> <size>)
#   Adds a generated source that defines
#     extern "C" const unsigned char <symbol>[<size>];
#   holding the bytes of <file> as they are (assembler .incbin). The build
#   refuses a file whose size is not <size>.
function(kx_embed_file out_var symbol file size)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "payload ${symbol}: file ${file} is missing")
  endif()
  file(SIZE "${file}" actual)
  if(NOT actual EQUAL size)
    message(FATAL_ERROR "payload ${symbol}: ${file} has ${actual} bytes, expected ${size}")
  endif()
  set(gen "${CMAKE_BINARY_DIR}/embed/${symbol}.cpp")
  file(WRITE "${gen}.tmp"
"// Generated from ${file}; do not edit.
#if defined(_WIN32)
#define KX_RODATA \".section .rdata,\\\"dr\\\"\\n\"
#define KX_END \".text\\n\"
#else
#define KX_RODATA \".section .rodata\\n\"
#define KX_END \".previous\\n\"
#endif
__asm__(KX_RODATA
        \".global ${symbol}\\n\"
        \".balign 16\\n\"
        \"${symbol}:\\n\"
        \".incbin \\\"${file}\\\"\\n\"
        KX_END);
extern \"C\" const unsigned char ${symbol}[${size}];
")
  configure_file("${gen}.tmp" "${gen}" COPYONLY)
  set_source_files_properties("${gen}" PROPERTIES OBJECT_DEPENDS "${file}")
  set(${out_var} ${${out_var}} "${gen}" PARENT_SCOPE)
endfunction()

# kx_embed_text(<out-sources-var> <symbol> <file>)
#   Defines extern "C" const char <symbol>[] with the text of <file> and a NUL.
function(kx_embed_text out_var symbol file)
  set(gen "${CMAKE_BINARY_DIR}/embed/${symbol}.cpp")
  file(WRITE "${gen}.tmp"
"// Generated from ${file}; do not edit.
#if defined(_WIN32)
#define KX_RODATA \".section .rdata,\\\"dr\\\"\\n\"
#define KX_END \".text\\n\"
#else
#define KX_RODATA \".section .rodata\\n\"
#define KX_END \".previous\\n\"
#endif
__asm__(KX_RODATA
        \".global ${symbol}\\n\"
        \"${symbol}:\\n\"
        \".incbin \\\"${file}\\\"\\n\"
        \".byte 0\\n\"
        KX_END);
")
  configure_file("${gen}.tmp" "${gen}" COPYONLY)
  set_source_files_properties("${gen}" PROPERTIES OBJECT_DEPENDS "${file}")
  set(${out_var} ${${out_var}} "${gen}" PARENT_SCOPE)
endfunction()
