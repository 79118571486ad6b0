/*
 * Reads GL framebuffers and textures back into RGBA8 images and builds the small textures and
 * programs that reference draws need. The texture readers attach one image to a temporary
 * framebuffer, check that it is complete and hand it to the framebuffer reader, which turns GL's
 * bottom-up rows over. A scope object in each reader puts the earlier framebuffer binding back on
 * return. Creation helpers report failure as the name 0, which GL never gives to a real object.
 */
#include "Tests/GfxScene/GfxSceneDirectGL.h"

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"

namespace
{
// Remembers the framebuffer bound at construction and rebinds it at destruction. Scopes nest: the
// one inside ReadFramebufferImage brings back the texture reader's temporary framebuffer, and the
// texture reader's own scope then brings back the caller's.
struct FramebufferBindingScope
{
    explicit FramebufferBindingScope(GLApiWrapper& gl) : m_GL(gl)
    {
        m_GL.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_Previous);
    }
    ~FramebufferBindingScope() { m_GL.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_Previous)); }
    GLApiWrapper& m_GL;
    GLint m_Previous = 0;
};
} // namespace

bool ReadFramebufferImage(GLApiWrapper& gl, uint32_t framebuffer, int32_t width, int32_t height, ComparedImage& image)
{
    if (width <= 0 || height <= 0)
        return false;
    FramebufferBindingScope scope(gl);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    // Rows have to be tightly packed to match rowBytes. With an alignment of 8, a row 3 texels
    // wide (12 bytes) would be padded to 16 and overrun the buffer.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.rgba.resize(rows.size());
    const size_t rowBytes = size_t(width) * 4;
    // GL returns the bottom row first. With a height of 4, source row 0 lands in image row 3 and
    // source row 3 in image row 0.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(image.rgba.data() + size_t(height - 1 - y) * rowBytes, rows.data() + size_t(y) * rowBytes, rowBytes);
    return true;
}

bool ReadTexture2DImage(GLApiWrapper& gl, uint32_t texture, int32_t width, int32_t height, ComparedImage& image)
{
    if (texture == 0)
        return false;
    FramebufferBindingScope scope(gl);
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Reading an incomplete framebuffer is a GL error that leaves the rows unwritten, so a format
    // that cannot be attached is reported as false.
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const bool read = complete && ReadFramebufferImage(gl, framebuffer, width, height, image);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    return read;
}

bool ReadTextureImage(GLApiWrapper& gl, uint32_t texture, uint32_t attachTarget, int32_t level, int32_t layer,
    int32_t width, int32_t height, ComparedImage& image)
{
    if (texture == 0)
        return false;
    FramebufferBindingScope scope(gl);
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Layered targets select their image by `layer`. For the others the attach target itself names
    // the image, such as one cube face, and `layer` is ignored.
    if (attachTarget == GL_TEXTURE_2D_ARRAY || attachTarget == GL_TEXTURE_3D || attachTarget == GL_TEXTURE_CUBE_MAP_ARRAY)
        gl.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, level, layer);
    else
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attachTarget, texture, level);
    const bool read = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                      ReadFramebufferImage(gl, framebuffer, width, height, image);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    return read;
}

// Rows are stored top first, so appending the bytes puts `bottom` underneath. A 4x2 image over a
// 4x3 one gives 4x5 and 80 bytes. The width is taken from `top` alone.
ComparedImage StackImages(const ComparedImage& top, const ComparedImage& bottom)
{
    ComparedImage both;
    both.width = top.width;
    both.height = top.height + bottom.height;
    both.rgba = top.rgba;
    both.rgba.insert(both.rgba.end(), bottom.rgba.begin(), bottom.rgba.end());
    return both;
}

uint32_t FindDeviceGLTexture(uint32_t textureID)
{
    const TextureGLES* record = FindTextureGLES(textureID);
    return record != nullptr ? record->glName : 0;
}

uint32_t MakeReferenceTexture(GLApiWrapper& gl, int32_t width, int32_t height, bool es2)
{
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    // The default minification filter expects mip levels. With level 0 alone the texture would be
    // incomplete and could not be sampled.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, es2 ? GL_RGBA : GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

uint32_t CompileDirectGLShader(GLApiWrapper& gl, uint32_t stage, const std::string& text)
{
    const GLuint shader = gl.glCreateShader(stage);
    const char* source = text.c_str();
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint status = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE)
    {
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

uint32_t LinkDirectGLProgram(GLApiWrapper& gl, const char* vertexText, const char* fragmentText)
{
    const GLuint vertex = CompileDirectGLShader(gl, GL_VERTEX_SHADER, vertexText);
    const GLuint fragment = CompileDirectGLShader(gl, GL_FRAGMENT_SHADER, fragmentText);
    GLuint program = 0;
    if (vertex != 0 && fragment != 0)
    {
        program = gl.glCreateProgram();
        gl.glAttachShader(program, vertex);
        gl.glAttachShader(program, fragment);
        gl.glLinkProgram(program);
        GLint linked = GL_FALSE;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE)
        {
            gl.glDeleteProgram(program);
            program = 0;
        }
    }
    // Attached shaders live on until the program is deleted, so the program stays usable. A stage
    // that failed to compile is 0, which glDeleteShader ignores.
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    return program;
}
