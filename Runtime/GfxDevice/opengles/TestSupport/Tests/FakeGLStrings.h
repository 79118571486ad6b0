#pragma once
// Test helper: a scripted driver for the string and integer queries of the entry-point table.
// Installed into a wrapper, glGetString answers the scripted vendor, renderer, version and
// extension string, glGetStringi and GL_NUM_EXTENSIONS the scripted extension list, and
// glGetIntegerv the scripted integers (0 for the others); glGetError answers GL_NO_ERROR. It makes
// the vendor and extension paths testable for strings no machine here reports.
//
//     FakeGLStrings fake;
//     fake.renderer = "Mali-G71";
//     fake.extensions = {"GL_EXT_sRGB_write_control", "GL_EXT_sRGB"};
//     fake.Install(api);
//
// One live instance at a time; it restores the members it replaced when it goes. Test thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

class FakeGLStrings
{
public:
    FakeGLStrings() = default;
    ~FakeGLStrings() { Uninstall(); }
    FakeGLStrings(const FakeGLStrings&) = delete;
    FakeGLStrings& operator=(const FakeGLStrings&) = delete;

    std::string vendor;
    std::string renderer;
    std::string version;
    /// The GL_EXTENSIONS string; when empty it is made from `extensions` joined by spaces.
    std::string extensionString;
    std::vector<std::string> extensions;
    /// glGetIntegerv answers by parameter name; GL_NUM_EXTENSIONS is the list's size unless set.
    std::map<uint32_t, int32_t> integers;
    /// Calls of glGetStringi, for tests that check which query path ran.
    int32_t indexedQueries = 0;

    void Install(GLApiWrapper& api)
    {
        Uninstall();
        s_Active = this;
        m_Api = &api;
        m_SavedGetString = api.glGetString;
        m_SavedGetStringi = api.glGetStringi;
        m_SavedGetIntegerv = api.glGetIntegerv;
        m_SavedGetError = api.glGetError;
        api.glGetString = &FakeGLStrings::GetString;
        api.glGetStringi = &FakeGLStrings::GetStringi;
        api.glGetIntegerv = &FakeGLStrings::GetIntegerv;
        api.glGetError = &FakeGLStrings::GetError;
    }
    void Uninstall()
    {
        if (m_Api == nullptr)
            return;
        m_Api->glGetString = m_SavedGetString;
        m_Api->glGetStringi = m_SavedGetStringi;
        m_Api->glGetIntegerv = m_SavedGetIntegerv;
        m_Api->glGetError = m_SavedGetError;
        m_Api = nullptr;
        if (s_Active == this)
            s_Active = nullptr;
    }

    /// The fake's functions by GL name, for a scripted entry-point lookup; null for other names.
    static void* Lookup(const char* name)
    {
        const std::string function = name;
        if (function == "glGetString")
            return reinterpret_cast<void*>(&FakeGLStrings::GetString);
        if (function == "glGetStringi")
            return reinterpret_cast<void*>(&FakeGLStrings::GetStringi);
        if (function == "glGetIntegerv")
            return reinterpret_cast<void*>(&FakeGLStrings::GetIntegerv);
        if (function == "glGetError")
            return reinterpret_cast<void*>(&FakeGLStrings::GetError);
        return nullptr;
    }
    /// Makes this the instance the fake's functions answer for, without a wrapper to patch.
    void Activate() { s_Active = this; }

private:
    static const GLubyte* APIENTRY GetString(GLenum name)
    {
        FakeGLStrings& fake = *s_Active;
        const std::string* text = nullptr;
        switch (name)
        {
        case GL_VENDOR: text = &fake.vendor; break;
        case GL_RENDERER: text = &fake.renderer; break;
        case GL_VERSION: text = &fake.version; break;
        case GL_EXTENSIONS:
            if (fake.extensionString.empty())
            {
                fake.m_JoinedExtensions.clear();
                for (const std::string& extension : fake.extensions)
                    fake.m_JoinedExtensions += (fake.m_JoinedExtensions.empty() ? "" : " ") + extension;
                text = &fake.m_JoinedExtensions;
            }
            else
            {
                text = &fake.extensionString;
            }
            break;
        default: return nullptr;
        }
        return reinterpret_cast<const GLubyte*>(text->c_str());
    }
    static const GLubyte* APIENTRY GetStringi(GLenum name, GLuint index)
    {
        FakeGLStrings& fake = *s_Active;
        ++fake.indexedQueries;
        if (name != GL_EXTENSIONS || index >= fake.extensions.size())
            return nullptr;
        return reinterpret_cast<const GLubyte*>(fake.extensions[index].c_str());
    }
    static void APIENTRY GetIntegerv(GLenum name, GLint* value)
    {
        FakeGLStrings& fake = *s_Active;
        auto found = fake.integers.find(name);
        if (found != fake.integers.end())
            *value = found->second;
        else if (name == GL_NUM_EXTENSIONS)
            *value = static_cast<GLint>(fake.extensions.size());
        else
            *value = 0;
    }
    static GLenum APIENTRY GetError() { return GL_NO_ERROR; }

    GLApiWrapper* m_Api = nullptr;
    std::string m_JoinedExtensions;
    decltype(GLApiWrapper::glGetString) m_SavedGetString = nullptr;
    decltype(GLApiWrapper::glGetStringi) m_SavedGetStringi = nullptr;
    decltype(GLApiWrapper::glGetIntegerv) m_SavedGetIntegerv = nullptr;
    decltype(GLApiWrapper::glGetError) m_SavedGetError = nullptr;
    static inline FakeGLStrings* s_Active = nullptr;
};
