// Shader and program objects: creation, compile and link checks with their printed reports,
// deletion through the program cache, and the diagnostic check of a program's inputs.
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
const char* ShaderStageName(GLint type)
{
    switch (type)
    {
    case GL_VERTEX_SHADER: return "vertex shader";
    case GL_TESS_CONTROL_SHADER: return "tessellation control shader";
    case GL_TESS_EVALUATION_SHADER: return "tessellation evaluation shader";
    case GL_GEOMETRY_SHADER: return "geometry evaluation shader";
    case GL_FRAGMENT_SHADER: return "fragment evaluation shader";
    case GL_COMPUTE_SHADER: return "compute evaluation shader";
    default: return "";
    }
}

constexpr size_t kShaderListingPieceLength = 1023;

// The source as the compiler counts its lines: every line, empty ones too, under its number, so
// that the line numbers of the info log point into the listing. LF, CR, and CR and LF together in
// either order each end one line; a line longer than a piece goes out in pieces, each under the
// line's number.
void PrintNumberedShaderSource(const char* source)
{
    int line = 1;
    const char* cursor = source;
    while (*cursor != '\0')
    {
        const char* lineEnd = cursor;
        while (*lineEnd != '\0' && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        // An empty line has no pieces for the loop below, so its number is printed here.
        if (lineEnd == cursor)
            PrintConsole("%4d:\n", line);
        // A line of 2500 characters goes out as pieces of 1023, 1023 and 454. The precision in the
        // format limits each print, since a piece has no terminator of its own.
        for (const char* piece = cursor; piece < lineEnd; piece += kShaderListingPieceLength)
        {
            const size_t length = std::min(static_cast<size_t>(lineEnd - piece), kShaderListingPieceLength);
            PrintConsole("%4d: %.*s\n", line, static_cast<int>(length), piece);
        }
        if (*lineEnd == '\0')
            break;
        const bool pair = (lineEnd[0] == '\r' && lineEnd[1] == '\n') || (lineEnd[0] == '\n' && lineEnd[1] == '\r');
        cursor = lineEnd + (pair ? 2 : 1);
        ++line;
    }
}

// Reads a GL text of the given length into a zeroed buffer that keeps a terminator.
template <typename Reader>
dynamic_array<char> ReadGLText(GLint length, Reader reader)
{
    dynamic_array<char> text(kMemTempAlloc);
    // One char more than the reader is told about, and all of them zero, so the text ends properly
    // even if GL writes nothing.
    text.resize_initialized(static_cast<size_t>(length) + 1, 0);
    reader(length, text.data());
    return text;
}
} // namespace

uint32_t GLApiWrapper::CreateShader(GLShaderStage stage, const char* source)
{
    const GLuint shader = glCreateShader(TranslateGLShaderStage(stage));
    // 0 is GL's failure answer: there is no object to give a source to.
    if (shader == 0)
        return 0;
    // The null length array tells GL that the single source string is null-terminated. The compile
    // result is not looked at here; CheckShader does that.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// On success the name is left alone. On failure the shader is reported and deleted, and the
// caller's variable is overwritten through the reference, so it must not be used as a shader
// afterwards.
bool GLApiWrapper::CheckShader(uint32_t& shader)
{
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;

    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        dynamic_array<char> log = ReadGLText(logLength, [&](GLint size, char* buffer) {
            glGetShaderInfoLog(shader, size, nullptr, buffer);
        });
        // The source is read back from the shader object, so the listing needs nothing from the
        // caller of CreateShader and shows exactly what GL was given.
        GLint sourceLength = 0;
        glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            dynamic_array<char> source = ReadGLText(sourceLength, [&](GLint size, char* buffer) {
                glGetShaderSource(shader, size, nullptr, buffer);
            });
            GLint type = 0;
            glGetShaderiv(shader, GL_SHADER_TYPE, &type);
            PrintConsole("-------- Shader compilation failed\n");
            // The numbered listing comes before the info log, so that the line numbers in the log
            // can be looked up in it.
            PrintNumberedShaderSource(source.data());
            PrintConsole("-------- failed compiling:\n");
            PrintConsole("%s\n", ShaderStageName(type));
        }
        PrintConsole("%s\n", log.data());
    }
    else
    {
        ReportLogEntry("GLSL compilation failed, no infolog provided", 0, __FILE__, __LINE__, kLogModeError);
    }
    // Deletion has to come last: the log, the source and the type above are all queried from the
    // object.
    DeleteShader(shader);
    return false;
}

void GLApiWrapper::DeleteShader(uint32_t& shader)
{
    // A name that is not valid is ignored, and the variable is invalidated after deletion, so
    // deleting twice through it does nothing.
    if (!IsValidGLName(shader))
        return;
    glDeleteShader(shader);
    shader = kGLInvalidName;
}

uint32_t GLApiWrapper::CreateProgramObject()
{
    return glCreateProgram();
}

uint32_t GLApiWrapper::CreateProgram(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment)
{
    const GLuint program = glCreateProgram();
    if (program == 0)
        return 0;
    // The hint takes effect at the next link, so it has to be set before linking for the program's
    // binary to be retrievable later.
    if (GetGpuCapabilities().gles.hasProgramBinaryRetrievableHint)
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    // A stage of 0 means the program does without it: with only vertex and fragment given, two
    // shaders are attached. The program is returned unlinked.
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0)
            glAttachShader(program, shader);
    return program;
}

uint32_t GLApiWrapper::CreateComputeProgram(uint32_t shader)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    // Unlike CreateProgram, this links at once, since the single compute shader is all the program
    // needs. The link result is left for CheckProgram to read.
    glLinkProgram(program);
    return program;
}

namespace
{
void ReportProgramLog(GLApiWrapper& gl, uint32_t program)
{
    GLint logLength = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        dynamic_array<char> log = ReadGLText(logLength, [&](GLint size, char* buffer) {
            gl.glGetProgramInfoLog(program, size, nullptr, buffer);
        });
        dynamic_array<char> message(kMemTempAlloc);
        // The log length already counts its terminator. The fixed text around the log takes 26
        // characters before it and 2 newlines after it, so the 64 extra bytes leave room to spare.
        message.resize_initialized(static_cast<size_t>(logLength) + 64, 0);
        snprintf(message.data(), message.size(), "-------- GLSL link error: %s\n\n", log.data());
        ReportLogEntry(message.data(), 0, __FILE__, __LINE__, kLogModeError);
    }
    else
    {
        ReportLogEntry("-------- GLSL link failed, no info log provided.", 0, __FILE__, __LINE__, kLogModeError);
    }
}
} // namespace

// Works like CheckShader: true leaves the program alone, while false means it was reported,
// deleted and its name invalidated. The program must have been linked before, or the status reads
// as a failure.
bool GLApiWrapper::CheckProgram(uint32_t& program)
{
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    // The log belongs to the program object, so it is fetched before the deletion.
    ReportProgramLog(*this, program);
    DeleteProgram(program);
    return false;
}

void GLApiWrapper::DeleteProgram(uint32_t& program)
{
    if (!IsValidGLName(program))
        return;
    // GL only marks a program for deletion while it is in use, so it is taken out of use first.
    // Clearing the record also matters because GL may hand the same number out again, and the new
    // program would then look as if it were already in use.
    if (m_Program == program)
    {
        m_Program = 0;
        m_ProgramHasTessellation = 0;
        glUseProgram(0);
    }
    glDeleteProgram(program);
    program = kGLInvalidName;
}

namespace
{
bool IsFloatInput(GLint type)
{
    return type == GL_FLOAT || type == GL_FLOAT_VEC2 || type == GL_FLOAT_VEC3 || type == GL_FLOAT_VEC4;
}

bool IsIntegerInput(GLint type)
{
    switch (type)
    {
    case GL_INT: case GL_UNSIGNED_INT:
    case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4:
    case GL_UNSIGNED_INT_VEC2: case GL_UNSIGNED_INT_VEC3: case GL_UNSIGNED_INT_VEC4:
        return true;
    default:
        return false;
    }
}

// GL_BYTE .. GL_FLOAT are consecutive enums; the half-float ones are not.
bool IsNormalizableData(GLint type)
{
    return (type >= GL_BYTE && type <= GL_FLOAT) || type == GL_HALF_FLOAT || type == 0x8D61 /* GL_HALF_FLOAT_OES */;
}

bool IsIntegerData(GLint type)
{
    // The range stops just before GL_FLOAT, which directly follows GL_UNSIGNED_INT, so float data
    // does not count as integer data.
    return type >= GL_BYTE && type <= GL_UNSIGNED_INT;
}
} // namespace

bool GLApiWrapper::ValidateProgramInputs()
{
    // Without a program in use there is nothing to check, and every program query would raise a
    // GL error of its own.
    if (!m_CacheValid || !IsValidGLName(m_Program))
        return true;
    const int32_t level = GetGpuCapabilities().gles.contextLevel;
    // Other levels skip the attribute checks and rely on glValidateProgram alone.
    const bool checksInputs = level == 3 || level == 4 || (level >= 10 && level <= 12);
    bool inputsPass = true;
    if (checksInputs)
    {
        GLint count = 0, maxAttribs = 0, maxNameLength = 0;
        glGetProgramiv(m_Program, GL_ACTIVE_ATTRIBUTES, &count);
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttribs);
        // More active inputs than the context has attributes fails at once, and the loop below
        // then does not run.
        inputsPass = count <= maxAttribs;
        glGetProgramiv(m_Program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxNameLength);
        dynamic_array<char> name(kMemTempAlloc);
        // The length is 0 when there are no active attributes; the lower bound and the extra char
        // still give a buffer with room for a terminator.
        name.resize_initialized(static_cast<size_t>(std::max(maxNameLength, 1)) + 1, 0);
        for (GLint i = 0; i < count && inputsPass; ++i)
        {
            const GLenum properties[] = {GL_TYPE, GL_ARRAY_SIZE, GL_LOCATION};
            GLint values[3] = {};
            // Only the first of the three values, the type, is used below; it decides which kind
            // of vertex data the input can take.
            glGetProgramResourceiv(m_Program, GL_PROGRAM_INPUT, static_cast<GLuint>(i), 3, properties, 3, nullptr, values);
            GLint size = 0;
            GLenum type = 0;
            glGetActiveAttrib(m_Program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), nullptr, &size, &type, name.data());
            // The loop index counts active inputs and is not the attribute slot. The slot has to
            // be looked up by name, and built-in inputs such as gl_VertexID have none and answer
            // -1.
            const GLint location = glGetAttribLocation(m_Program, name.data());
            if (location < 0)
                continue;
            GLint enabled = 0, dataType = 0, normalized = 0, integer = 0;
            glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            // An array enabled in GL but absent from m_EnabledVertexAttribs means the cache and
            // the context disagree. The mask has 32 bits, so higher locations are left out of this
            // comparison.
            if (enabled != 0 && location < 32 && (m_EnabledVertexAttribs & (1u << location)) == 0)
            {
                inputsPass = false;
                break;
            }
            glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_TYPE, &dataType);
            glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
            // Normalizing turns data into floats, so the shader input must be a float type too.
            // Normalized GL_UNSIGNED_BYTE data passes for a vec4 input and fails for an ivec4.
            if (normalized != 0 && !(IsFloatInput(values[0]) && IsNormalizableData(dataType)))
            {
                inputsPass = false;
                break;
            }
            glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
            // Integer arrays reach the shader without conversion, so both the input and the stored
            // data must be integers.
            if (integer != 0 && !(IsIntegerInput(values[0]) && IsIntegerData(dataType)))
            {
                inputsPass = false;
                break;
            }
            if (level >= 10)
            {
                GLint isLong = 0;
                glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_LONG, &isLong);
                // A long (64-bit) attribute fails the check. There is no break here: the loop
                // condition sees inputsPass and ends.
                inputsPass = isLong == 0;
            }
        }
    }
    // Validation judges the program against the GL state of this moment, so it says something
    // about a draw only when called with that draw's state in place. It runs even if the input
    // check has failed, so that GL's own complaint is still logged.
    glValidateProgram(m_Program);
    GLint status = GL_FALSE;
    glGetProgramiv(m_Program, GL_VALIDATE_STATUS, &status);
    if (status != GL_TRUE)
    {
        ReportProgramLog(*this, m_Program);
        return false;
    }
    return inputsPass;
}
