# Writes INPUT's text into OUTPUT as `inline constexpr char kIpcScript[]`.
file(READ ${INPUT} text)
set(delim "ORVANE_EMBED")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}.\n#pragma once\nnamespace orvane::shell {\ninline constexpr char kIpcScript[] = R\"${delim}(${text})${delim}\";\n}\n")
