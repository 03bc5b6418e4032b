# Builds the font files of the system's font packages into the program with the assembler's
# .incbin, one object per face, so the C++ front end never sees the bytes and a program links
# only the faces it uses.

set(QW_EMBED_FONT_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../src/embed_font.S.in CACHE INTERNAL "")

# qw_embed_font(VAR SYMBOL PACKAGE FILE SUFFIX...): finds FILE under /usr/share/fonts and
# appends the generated assembler source defining SYMBOL_begin/SYMBOL_end to VAR.
function(qw_embed_font var symbol package file)
  set(cache_var QW_FONT_FILE_${symbol})
  find_file(${cache_var} NAMES ${file} PATHS /usr/share/fonts PATH_SUFFIXES ${ARGN} NO_DEFAULT_PATH)
  if(NOT ${cache_var})
    message(FATAL_ERROR "Font file ${file} not found: install the Debian package ${package}")
  endif()
  set(QW_FONT_SYMBOL ${symbol})
  set(QW_FONT_FILE ${${cache_var}})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/fontdata/${symbol}.S)
  configure_file(${QW_EMBED_FONT_TEMPLATE} ${out} @ONLY)
  # The assembler's dependency list does not name .incbin files.
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${QW_FONT_FILE})
  set(${var} ${${var}} ${out} PARENT_SCOPE)
endfunction()

# Row 0, the Japanese fallback face, and the script face: all the command-line program needs.
qw_embed_font(QW_FONTDATA_CLI_ASM qw_font_japanese fonts-ipaexfont-mincho ipaexm.ttf
              opentype/ipaexfont-mincho truetype/ipaexfont-mincho)
qw_embed_font(QW_FONTDATA_CLI_ASM qw_font_script fonts-dancingscript DancingScript-Regular.otf
              opentype/dancingscript truetype/dancingscript)
add_library(quirewell_fontdata_cli STATIC ${QW_FONTDATA_CLI_ASM})
add_library(qw::fontdata_cli ALIAS quirewell_fontdata_cli)

# Rows 1 to 5, for the desktop interface alone.
qw_embed_font(QW_FONTDATA_UI_ASM qw_font_bizud_pgothic fonts-morisawa-bizud-gothic BIZUDPGothic-Regular.ttf
              truetype/bizud-gothic opentype/bizud-gothic)
qw_embed_font(QW_FONTDATA_UI_ASM qw_font_bizud_pgothic_bold fonts-morisawa-bizud-gothic BIZUDPGothic-Bold.ttf
              truetype/bizud-gothic opentype/bizud-gothic)
qw_embed_font(QW_FONTDATA_UI_ASM qw_font_bizud_mincho fonts-morisawa-bizud-mincho BIZUDMincho-Regular.ttf
              truetype/bizud-mincho opentype/bizud-mincho)
qw_embed_font(QW_FONTDATA_UI_ASM qw_font_noto_sans_cjk fonts-noto-cjk NotoSansCJK-Regular.ttc
              opentype/noto truetype/noto)
qw_embed_font(QW_FONTDATA_UI_ASM qw_font_noto_sans_arabic fonts-noto-core NotoSansArabic-Regular.ttf
              truetype/noto opentype/noto)
