/*
 * Reads strings, integers and extensions from the GL driver, makes and deletes query objects, and
 * submits pending work. Extension lookup takes one of two routes by context level: ES 2.0 has one
 * space-separated string, every other level is read entry by entry. GetInteger() and GetString()
 * serve both routes and tolerate an entry point that is not loaded.
 */
#include <cstring>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
// Whether `name` is a whole entry of the space-separated list: some occurrence starts the list or
// follows a space, and ends the list or is followed by a space.
bool GLQueriesListHoldsWord(const char* list, const char* name)
{
    const size_t length = std::strlen(name);
    if (list == nullptr || length == 0)
        return false;
    // A hit inside a longer name is passed over. Looking for "GL_a" in "GL_ab GL_a", the hit at 0
    // is followed by 'b', so the search resumes at 1 and finds the entry at 6, which ends the
    // list.
    for (const char* found = std::strstr(list, name); found != nullptr; found = std::strstr(found + 1, name))
    {
        const bool startsWord = found == list || found[-1] == ' ';
        const char after = found[length];
        if (startsWord && (after == ' ' || after == '\0'))
            return true;
    }
    return false;
}
} // namespace

GLObjectHandle GLApiWrapper::CreateQuery()
{
    GLObjectHandle query = {0, m_Context};
    glGenQueries(1, &query.name);
    return query;
}

void GLApiWrapper::DeleteQuery(GLObjectHandle& query)
{
    // Names are only meaningful in their own context: the same number may be a different query in
    // the current one. Such a handle is swapped for the invalid name, so that query is not
    // deleted.
    const uint32_t name = query.name != 0 && query.context != m_Context ? kGLInvalidName : query.name;
    glDeleteQueries(1, &name);
    query = {kGLInvalidName, kNoGLContext};
}

int32_t GLApiWrapper::GetInteger(uint32_t parameter)
{
    GLint value = 0;
    if (glGetIntegerv != nullptr)
        glGetIntegerv(parameter, &value);
    return value;
}

const char* GLApiWrapper::GetString(int32_t index)
{
    if (index < 0 || index > 3 || glGetString == nullptr)
        return nullptr;
    // The vendor, renderer, version and extensions enums are consecutive, so index 3 asks for the
    // extension string.
    return reinterpret_cast<const char*>(glGetString(GL_VENDOR + index));
}

bool GLApiWrapper::HasExtension(const char* name)
{
    if (HasARGV("no-extensions") || name == nullptr)
        return false;
    if (GetCaps().gles.contextLevel == kGLContextLevelES20)
        return GLQueriesListHoldsWord(GetString(3), name);
    if (glGetStringi == nullptr)
        return false;
    const int32_t count = GetInteger(GL_NUM_EXTENSIONS);
    for (int32_t i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

void GLApiWrapper::Submit(int32_t kind)
{
    // The window layer may submit before a driver was loaded into the wrapper.
    if (kind == 0 && glFlush != nullptr)
        glFlush();
    else if (kind == 1 && glFinish != nullptr)
        glFinish();
}

core::string GetGLExtensionsString(GLApiWrapper& api)
{
    core::string extensions;
    if (api.GetCaps().gles.contextLevel == kGLContextLevelES20)
    {
        if (const char* list = api.GetString(3))
            extensions = list;
        return extensions;
    }
    if (api.glGetStringi == nullptr)
        return extensions;
    const int32_t count = api.GetInteger(GL_NUM_EXTENSIONS);
    for (int32_t i = 0; i < count; ++i)
    {
        // The space precedes each entry, so this route's result starts with one, unlike the ES 2.0
        // string, which is copied unchanged.
        extensions += ' ';
        if (const GLubyte* extension = api.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
            extensions += reinterpret_cast<const char*>(extension);
    }
    return extensions;
}
