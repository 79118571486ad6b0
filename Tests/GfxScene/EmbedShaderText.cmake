# Writes the text of SOURCE into OUTPUT as a C++ string constant named VARIABLE, so that a raw GL
# program compiles the very source the SPIR-V build of the same file came from.
file(READ ${SOURCE} text)
file(WRITE ${OUTPUT} "// Generated from ${SOURCE}; do not edit.\n#pragma once\nconstexpr const char ${VARIABLE}[] = R\"quelt_glsl(${text})quelt_glsl\";\n")
