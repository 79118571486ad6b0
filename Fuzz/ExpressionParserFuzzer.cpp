// Shader expression parsing: any text is either accepted or refused with an error text whose
// last line is a syntax, ambiguity, exhausted-memory or nesting-depth message, and the scanner and parser read
// nothing outside the text (it lives in a block of exactly its size). An accepted text has a
// static result type of the language.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/InputNameTable.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ShaderExpression.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
bool EndsWithExpressionFailureLine(const core::string& errors)
{
    const char* text = errors.c_str();
    const size_t size = errors.size();
    if (size == 0 || text[size - 1] != '\n')
        return false;
    size_t start = size - 1;
    while (start > 0 && text[start - 1] != '\n')
        --start;
    const char* line = text + start;
    return std::strncmp(line, "syntax error", 12) == 0 || std::strcmp(line, "syntax is ambiguous\n") == 0 ||
        std::strcmp(line, "memory exhausted\n") == 0 || std::strcmp(line, "expression nested too deeply\n") == 0 ||
        std::strcmp(line, "expression has too many terms\n") == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Unmatched characters are echoed to standard output; keep the fuzzer's own output readable.
    static FILE* const s_Quiet = std::freopen("/dev/null", "w", stdout);
    (void)s_Quiet;
    const core::string text(reinterpret_cast<const char*>(data), size, kMemUtility);
    InputNameTable names(kMemUtility);
    core::string errors;
    ShaderExpression expression(text, kMemUtility);
    const bool accepted = expression.Parse(names, &errors);
    if (!accepted)
    {
        QUELT_FUZZ_CHECK(EndsWithExpressionFailureLine(errors), "a refused text has no failure message");
    }
    else
    {
        QUELT_FUZZ_CHECK(expression.GetResultType() >= kBaseTypeNone && expression.GetResultType() <= kBaseTypeFloat,
            "an accepted text has a static type outside the language");
    }
    return 0;
}
