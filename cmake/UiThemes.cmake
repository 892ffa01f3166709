# orvane_ui_themes(STAMP_VAR): the step that writes ui/src/themes/generated/ (the theme table from
# the scheme file kept in ui/scripts/themes/schemes/, and the font faces) before the UI build.
# It runs when the generator or the scheme file changes; STAMP_VAR names the file that marks its
# last run, for the UI build to depend on. The generator rewrites only files whose content
# changed, so the UI build that runs it again afterwards leaves them as they are.
function(orvane_ui_themes stamp_var)
  find_program(ORVANE_NODE node REQUIRED)
  set(ui ${PROJECT_SOURCE_DIR}/ui)
  set(out ${ui}/src/themes/generated)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/ui_themes.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${out}/table.ts ${out}/fonts.css
    COMMAND ${ORVANE_NODE} scripts/themes/generate.mjs
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${ui}
    DEPENDS ${ui}/scripts/themes/generate.mjs ${ui}/scripts/themes/schemes/iterm2-color-schemes.tsv
    COMMENT "Generating the theme table and font faces"
    VERBATIM)
  set(${stamp_var} ${stamp} PARENT_SCOPE)
endfunction()
