# The generated parser names the undefined token "invalid token"; syntax-error messages of this
# language call it "$undefined", as they call the end of the text "$end".
file(READ ${GRAMMAR_SOURCE} text)
string(REPLACE "\"\\\"invalid token\\\"\"" "\"\\\"$undefined\\\"\"" renamed "${text}")
if(renamed STREQUAL text)
  message(FATAL_ERROR "${GRAMMAR_SOURCE}: no \"invalid token\" name to rename")
endif()
file(WRITE ${GRAMMAR_SOURCE} "${renamed}")
