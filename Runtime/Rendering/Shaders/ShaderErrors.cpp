/*
 * Collects shader messages in an ordered set and turns them into log entries. ShaderErrorOrder
 * decides both the position of an entry and whether a new one counts as already present, so
 * HasErrors can look at the first entry alone and Report logs errors ahead of warnings.
 */
#include "Runtime/Rendering/Shaders/ShaderErrors.h"

#include <iterator>  // the next entry after an erased one

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Bytes as unsigned values, a prefix first: the engine string's own order.
int CompareShaderErrorText(const core::string& a, const core::string& b)
{
    const auto order = a <=> b;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
}

bool ShaderErrorOrder::operator()(const ShaderError& a, const ShaderError& b) const
{
    if (a.warning != b.warning)
        return !a.warning;
    if (const int file = CompareShaderErrorText(a.file, b.file); file != 0)
        return file < 0;
    if (a.line != b.line)
        return a.line < b.line;
    if (a.platform != b.platform)
        return a.platform < b.platform;
    return CompareShaderErrorText(a.message, b.message) < 0;
}

void ShaderErrors::Add(const char* message, int32_t line, bool warning)
{
    ShaderError error;
    error.message = message;
    error.line = line;
    error.warning = warning;
    Add(error);
}

void ShaderErrors::Add(const ShaderError& error)
{
    // When an equal entry is there the set keeps the old one, so the details and secondary flag of
    // the newcomer are dropped with it.
    m_Errors.insert(error);
}

void ShaderErrors::Report(const char* shaderName, const char* defaultFile, int32_t instanceID) const
{
    for (const ShaderError& error : m_Errors)
    {
        core::string text =
            FormatString("Shader %s in '%s': %s", error.warning ? "warning" : "error", shaderName, error.message.c_str());
        const char* file = defaultFile;
        if (error.line > 0)
        {
            if (!error.file.empty())
            {
                text += FormatString(" at %s(%i)", error.file.c_str(), error.line);
                file = error.file.c_str();
            }
            else
            {
                text += FormatString(" at line %i", error.line);
            }
        }
        if (!error.details.empty())
            text += FormatString("\n\n%s", error.details.c_str());
        ReportLogEntry(text.c_str(), 0, file, error.line,
            error.warning ? kShaderCompileWarningLogMode : kShaderCompileErrorLogMode, instanceID, uint32_t(instanceID));
    }
}

void ShaderErrors::RemoveFlagged()
{
    // erase hands back the following iterator; stepping on from the erased one would be invalid.
    for (auto it = m_Errors.begin(); it != m_Errors.end();)
        it = it->secondary ? m_Errors.erase(it) : std::next(it);
}

bool ShaderErrors::HasErrors() const
{
    // Errors order first.
    return !m_Errors.empty() && !m_Errors.begin()->warning;
}
