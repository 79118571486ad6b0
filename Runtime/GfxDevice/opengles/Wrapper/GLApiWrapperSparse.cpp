// Sparse (partially resident) 2D texture storage: the page size of a format, the reservation of
// the storage without memory, the mip tail committed at once, and page commitment.
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

bool GLApiWrapper::CreateSparseTexture(uint32_t target, GraphicsFormat format, int32_t mipCount, int32_t width, int32_t height,
    int32_t& tileWidth, int32_t& tileHeight, int32_t& sparseLevels)
{
    // Without page commitment (no sparse extension) the storage could be reserved but no page
    // ever made resident: the texture is refused before anything is made.
    if (glTexPageCommitmentARB == nullptr || glGetInternalformativ == nullptr)
    {
        ReportLogEntry("Sparse textures on OpenGL are not supported by this context: it has no page commitment", 0, "", __LINE__,
            kLogModeError);
        return false;
    }
    const GLFormatDesc& desc = m_FormatTable->GetFormat(format);
    GLint pageWidth = 0;
    GLint pageHeight = 0;
    glGetInternalformativ(target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &pageWidth);
    glGetInternalformativ(target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &pageHeight);
    // A format without pages answers 0 (or nothing): it cannot be sparse, and the size check below
    // would divide by it.
    if (pageWidth <= 0 || pageHeight <= 0)
    {
        ReportLogEntry(FormatString("Sparse textures on OpenGL are not supported for graphics format %i: the driver reports a tile size of %ix%i",
                           int32_t(format), pageWidth, pageHeight).c_str(), 0, "", __LINE__, kLogModeError);
        return false;
    }
    tileWidth = pageWidth;
    tileHeight = pageHeight;
    if (width % pageWidth != 0 || height % pageHeight != 0)
    {
        ReportLogEntry(FormatString("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create texture of size %ix%i",
                           pageWidth, pageHeight, width, height).c_str(), 0, "", __LINE__, kLogModeError);
        return false;
    }
    glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    glTexStorage2D(target, mipCount, desc.internalFormat, width, height);
    GLint levels = 0;
    glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, &levels);
    sparseLevels = levels;
    // The mip tail cannot be committed page by page: it is committed whole and stays resident.
    if (mipCount > levels && levels >= 0)
        TexPageCommitment(target, levels, 0, 0, 0, std::max(1, width >> levels), std::max(1, height >> levels), 1, true);
    return true;
}

void GLApiWrapper::TexPageCommitment(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width,
    int32_t height, int32_t depth, bool commit)
{
    if (glTexPageCommitmentARB == nullptr)
        return;
    glTexPageCommitmentARB(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}
