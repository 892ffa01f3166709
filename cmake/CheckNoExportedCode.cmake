# Fails when BINARY's dynamic symbol table offers any code of its own to the libraries it loads
# (see orvane_export_no_symbols). Data it copies from libraries may be listed; functions may not.
execute_process(COMMAND nm -D --defined-only ${BINARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm could not read ${BINARY}")
endif()
string(REGEX MATCHALL "[^\n]* [TtWi] [^\n]*" code "${symbols}")
if(code)
  list(LENGTH code count)
  list(SUBLIST code 0 10 first)
  list(JOIN first "\n" shown)
  message(FATAL_ERROR "${BINARY} exports ${count} functions, for example:\n${shown}")
endif()
