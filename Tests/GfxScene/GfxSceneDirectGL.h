#pragma once
// The harness's own GL path: read-backs and the small objects references draw into, through raw
// entry points only (never the device's wrapper operations or caches). Each helper leaves the
// framebuffer binding as it found it. Rows of the images are top first.
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

class GLApiWrapper;

/// Reads a rectangle of a framebuffer (0 the window).
bool ReadFramebufferImage(GLApiWrapper& gl, uint32_t framebuffer, int32_t width, int32_t height, ComparedImage& image);
/// Reads level 0 of a 2D colour texture through a framebuffer of the harness's own.
bool ReadTexture2DImage(GLApiWrapper& gl, uint32_t texture, int32_t width, int32_t height, ComparedImage& image);
/// Reads one image of a colour texture: a level of a 2D texture, of a cube face (its face target)
/// or of a layer of an array, cube-array or 3D texture (`layer`).
bool ReadTextureImage(GLApiWrapper& gl, uint32_t texture, uint32_t attachTarget, int32_t level, int32_t layer,
    int32_t width, int32_t height, ComparedImage& image);
/// `bottom` under `top`, both of one width.
ComparedImage StackImages(const ComparedImage& top, const ComparedImage& bottom);
/// The GL texture name the device made for a texture id (its texture record); 0 when none.
uint32_t FindDeviceGLTexture(uint32_t textureID);
/// An RGBA8 2D texture of the size without data (ES 2.0 takes the unsized form).
uint32_t MakeReferenceTexture(GLApiWrapper& gl, int32_t width, int32_t height, bool es2);
/// A compiled shader of the stage (GL_VERTEX_SHADER, ...) from the text; 0 when it does not compile.
uint32_t CompileDirectGLShader(GLApiWrapper& gl, uint32_t stage, const std::string& text);
/// A linked program of the two stages' texts; 0 when either does not compile or they do not link.
uint32_t LinkDirectGLProgram(GLApiWrapper& gl, const char* vertexText, const char* fragmentText);
