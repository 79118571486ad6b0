#pragma once
// Test helper: the sparse-texture part of a scripted driver. Installed into a wrapper, the page
// size queries (glGetInternalformativ with GL_VIRTUAL_PAGE_SIZE_X_ARB / _Y_ARB) answer the
// scripted tile size, GL_NUM_SPARSE_LEVELS_ARB answers the scripted level count, the sparse flag
// and the storage calls are recorded, and every glTexPageCommitment is recorded. Every other
// query, parameter and storage call goes on to the functions it replaced (a real driver's, or
// none on a table without a context), so that a real context keeps working around it. Mesa's
// llvmpipe has no sparse textures; this is how their GL path is driven.
//
//     FakeGLSparsePages fake;
//     fake.tileWidth = 128; fake.tileHeight = 128; fake.sparseLevels = 6;
//     fake.Install(api);
//     ... fake.commitments ...
//
// One live instance at a time; it restores the members it replaced when it goes. Test thread.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

class FakeGLSparsePages
{
public:
    struct Commitment
    {
        uint32_t target;
        int32_t level, x, y, z, width, height, depth;
        bool commit;

        friend bool operator==(const Commitment&, const Commitment&) = default;
    };
    struct Storage
    {
        uint32_t target;
        int32_t levels;
        uint32_t internalFormat;
        int32_t width, height;
    };

    FakeGLSparsePages() = default;
    ~FakeGLSparsePages() { Uninstall(); }
    FakeGLSparsePages(const FakeGLSparsePages&) = delete;
    FakeGLSparsePages& operator=(const FakeGLSparsePages&) = delete;

    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t sparseLevels = 0;
    std::vector<Commitment> commitments;
    /// glTexStorage2D calls made after the sparse flag was set on the bound texture.
    std::vector<Storage> sparseStorage;
    int32_t sparseFlagsSet = 0;

    void Install(GLApiWrapper& api)
    {
        Uninstall();
        s_Active = this;
        m_Api = &api;
        m_SavedInternalformativ = api.glGetInternalformativ;
        m_SavedTexParameteri = api.glTexParameteri;
        m_SavedGetTexParameteriv = api.glGetTexParameteriv;
        m_SavedTexStorage2D = api.glTexStorage2D;
        m_SavedCommitment = api.glTexPageCommitmentARB;
        api.glGetInternalformativ = &FakeGLSparsePages::GetInternalformativ;
        api.glTexParameteri = &FakeGLSparsePages::TexParameteri;
        api.glGetTexParameteriv = &FakeGLSparsePages::GetTexParameteriv;
        api.glTexStorage2D = &FakeGLSparsePages::TexStorage2D;
        api.glTexPageCommitmentARB = &FakeGLSparsePages::TexPageCommitment;
    }
    void Uninstall()
    {
        if (m_Api == nullptr)
            return;
        m_Api->glGetInternalformativ = m_SavedInternalformativ;
        m_Api->glTexParameteri = m_SavedTexParameteri;
        m_Api->glGetTexParameteriv = m_SavedGetTexParameteriv;
        m_Api->glTexStorage2D = m_SavedTexStorage2D;
        m_Api->glTexPageCommitmentARB = m_SavedCommitment;
        m_Api = nullptr;
        if (s_Active == this)
            s_Active = nullptr;
    }

private:
    static void APIENTRY GetInternalformativ(GLenum target, GLenum internalFormat, GLenum name, GLsizei count, GLint* values)
    {
        FakeGLSparsePages& fake = *s_Active;
        if (name == GL_VIRTUAL_PAGE_SIZE_X_ARB || name == GL_VIRTUAL_PAGE_SIZE_Y_ARB)
        {
            if (count > 0)
                *values = name == GL_VIRTUAL_PAGE_SIZE_X_ARB ? fake.tileWidth : fake.tileHeight;
            return;
        }
        if (fake.m_SavedInternalformativ != nullptr)
            fake.m_SavedInternalformativ(target, internalFormat, name, count, values);
    }
    static void APIENTRY TexParameteri(GLenum target, GLenum name, GLint value)
    {
        FakeGLSparsePages& fake = *s_Active;
        if (name == GL_TEXTURE_SPARSE_ARB)
        {
            fake.m_NextStorageSparse = value == GL_TRUE;
            fake.sparseFlagsSet += value == GL_TRUE ? 1 : 0;
            return;
        }
        if (fake.m_SavedTexParameteri != nullptr)
            fake.m_SavedTexParameteri(target, name, value);
    }
    static void APIENTRY GetTexParameteriv(GLenum target, GLenum name, GLint* values)
    {
        FakeGLSparsePages& fake = *s_Active;
        if (name == GL_NUM_SPARSE_LEVELS_ARB)
        {
            *values = fake.sparseLevels;
            return;
        }
        if (fake.m_SavedGetTexParameteriv != nullptr)
            fake.m_SavedGetTexParameteriv(target, name, values);
    }
    static void APIENTRY TexStorage2D(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height)
    {
        FakeGLSparsePages& fake = *s_Active;
        if (fake.m_NextStorageSparse)
            fake.sparseStorage.push_back(Storage {target, levels, internalFormat, width, height});
        fake.m_NextStorageSparse = false;
        if (fake.m_SavedTexStorage2D != nullptr)
            fake.m_SavedTexStorage2D(target, levels, internalFormat, width, height);
    }
    static void APIENTRY TexPageCommitment(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
        GLsizei depth, GLboolean commit)
    {
        s_Active->commitments.push_back(Commitment {target, level, x, y, z, width, height, depth, commit == GL_TRUE});
    }

    GLApiWrapper* m_Api = nullptr;
    bool m_NextStorageSparse = false;
    decltype(GLApiWrapper::glGetInternalformativ) m_SavedInternalformativ = nullptr;
    decltype(GLApiWrapper::glTexParameteri) m_SavedTexParameteri = nullptr;
    decltype(GLApiWrapper::glGetTexParameteriv) m_SavedGetTexParameteriv = nullptr;
    decltype(GLApiWrapper::glTexStorage2D) m_SavedTexStorage2D = nullptr;
    decltype(GLApiWrapper::glTexPageCommitmentARB) m_SavedCommitment = nullptr;
    static inline FakeGLSparsePages* s_Active = nullptr;
};
