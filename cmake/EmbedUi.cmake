# Runs the UI build (unless PREBUILT names a finished dist folder), lists every output file in a
# GResource description and compiles it to C source.
if(PREBUILT)
  set(dist ${PREBUILT})
else()
  if(NOT EXISTS ${UI_DIR}/package.json)
    message(FATAL_ERROR "ui/package.json is missing: there is no UI to build")
  endif()
  execute_process(COMMAND npm run build WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the UI build failed (npm run build in ui/)")
  endif()
  set(dist ${UI_DIR}/dist)
endif()
if(NOT EXISTS ${dist}/index.html)
  message(FATAL_ERROR "${dist}/index.html is missing")
endif()

file(GLOB_RECURSE files RELATIVE ${dist} ${dist}/*)
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/app/orvane/ui\">\n")
foreach(f ${files})
  string(APPEND xml "    <file>${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE ${WORK_DIR}/ui.gresource.xml "${xml}")

execute_process(
  COMMAND glib-compile-resources --sourcedir=${dist} --target=${OUTPUT} --generate-source --manual-register
          --c-name orvane_ui ${WORK_DIR}/ui.gresource.xml
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed")
endif()
