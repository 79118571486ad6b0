/*
 * Turns world points into window pixel positions, then uses the resulting triangles twice: a CPU
 * coverage test marks the pixels near an edge, and a raw GL draw gives a picture to compare
 * against. Vertices have to be appended before either use, and the caller supplies the indices,
 * since nothing here writes them. Positions keep y up from the bottom of the window; the edge mask
 * flips rows when it fills its image, while the draw scales the pixels back to clip space.
 */
#include "Tests/GfxScene/GfxSceneWindowTriangles.h"

#include <array>
#include <cmath>
#include <string>

#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"

namespace
{
// Takes the cross product of each edge with the vector to the point; the point is inside when no
// two signs differ. For (0,0), (4,0), (0,4) the point (1,1) gives 4, 8, 4 and is covered, while
// (5,1) gives 4, -8, 20 and is not.
bool WindowTrianglesCover(const GfxSceneWindowTriangles& triangles, double x, double y)
{
    const std::vector<double>& p = triangles.positions;
    // Written as i + 2 < size so that an empty index list covers nothing and a trailing incomplete
    // triangle is skipped.
    for (size_t i = 0; i + 2 < triangles.indices.size(); i += 3)
    {
        const double* a = &p[size_t(triangles.indices[i]) * 2];
        const double* b = &p[size_t(triangles.indices[i + 1]) * 2];
        const double* c = &p[size_t(triangles.indices[i + 2]) * 2];
        const double d0 = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
        const double d1 = (c[0] - b[0]) * (y - b[1]) - (c[1] - b[1]) * (x - b[0]);
        const double d2 = (a[0] - c[0]) * (y - c[1]) - (a[1] - c[1]) * (x - c[0]);
        // Both sign patterns count because either winding is drawn (culling is off below); zero
        // counts too, so a centre exactly on an edge is covered.
        if ((d0 >= 0.0 && d1 >= 0.0 && d2 >= 0.0) || (d0 <= 0.0 && d1 <= 0.0 && d2 <= 0.0))
            return true;
    }
    return false;
}

void SetWindowTrianglesMatrix(GLApiWrapper& gl, uint32_t program, const char* name, const Matrix4x4f& matrix)
{
    // The matrix goes up as four vec4s, sixteen floats in m_Data's order. GL ignores the upload if
    // the name has no location.
    gl.glUniform4fv(gl.glGetUniformLocation(program, name), 4, matrix.m_Data);
}
} // namespace

void AppendGfxSceneWindowVertices(const GfxSceneContext& context, const GfxSceneCubeView& view, const double* world, size_t count,
    GfxSceneWindowTriangles& triangles)
{
    const GfxSceneCubeMatrix matrix = GfxSceneCubeViewMatrix(view.pose);
    // Half the vertical angle in radians: degrees * pi / 360. A 90 degree view gives tan(45) = 1,
    // so focal is 1.
    const double focal = 1.0 / std::tan(double(view.fieldOfView) * 3.14159265358979323846 / 360.0);
    const double aspect = double(context.width) / double(context.height);
    for (size_t v = 0; v < count; ++v)
    {
        const double* point = world + v * 3;
        double eye[3] = {};
        for (int32_t row = 0; row < 3; ++row)
            eye[row] = matrix[size_t(row) * 4] * point[0] + matrix[size_t(row) * 4 + 1] * point[1] +
                       matrix[size_t(row) * 4 + 2] * point[2] + matrix[size_t(row) * 4 + 3];
        // A point's normalised device x and y are its eye x and y over its depth, scaled by the
        // focal length (and x by the aspect).
        const double ndcX = eye[0] * focal / aspect / eye[2];
        const double ndcY = eye[1] * focal / eye[2];
        // Maps -1..1 onto 0..width: at width 200, ndcX 0.5 lands on 150. Points go after those
        // already stored, so indices for a later batch must start from the earlier vertex count.
        triangles.positions.push_back((ndcX * 0.5 + 0.5) * context.width);
        triangles.positions.push_back((ndcY * 0.5 + 0.5) * context.height);
    }
}

bool WriteGfxSceneWindowTriangleEdges(const GfxSceneContext& context, const GfxSceneWindowTriangles& triangles, const char* tag)
{
    ComparedImage edges;
    edges.width = uint32_t(context.width);
    edges.height = uint32_t(context.height);
    edges.rgba.assign(size_t(context.width) * size_t(context.height) * 4, 0);
    // Every neighbour is another pixel's centre: each centre (and those of a one-pixel border) is
    // tested against the triangles once, not once for each of the nine neighbourhoods it is in.
    const size_t stride = size_t(context.width) + 2;
    // Cell (x, y) sits at (y + 1) * stride + x + 1, so -1 is a valid coordinate. With width 4 the
    // stride is 6 and pixel (0, 0) is cell 7. The border holds real coverage, so a triangle
    // running past the window makes no edge at the frame.
    std::vector<uint8_t> covered(stride * (size_t(context.height) + 2));
    for (int32_t y = -1; y <= context.height; ++y)
        for (int32_t x = -1; x <= context.width; ++x)
            covered[size_t(y + 1) * stride + size_t(x + 1)] = WindowTrianglesCover(triangles, x + 0.5, y + 0.5) ? 1 : 0;
    for (int32_t row = 0; row < context.height; ++row)
        for (int32_t x = 0; x < context.width; ++x)
        {
            // Image rows run top first but coverage runs bottom up: at height 4, row 0 reads y =
            // 3.
            const int32_t y = context.height - 1 - row;
            const uint8_t centre = covered[size_t(y + 1) * stride + size_t(x + 1)];
            bool edge = false;
            for (int32_t dy = -1; dy <= 1 && !edge; ++dy)
                for (int32_t dx = -1; dx <= 1 && !edge; ++dx)
                    edge = covered[size_t(y + 1 + dy) * stride + size_t(x + 1 + dx)] != centre;
            if (edge)
            {
                uint8_t* pixel = &edges.rgba[(size_t(row) * size_t(context.width) + size_t(x)) * 4];
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 255;
            }
        }
    std::string error;
    if (!WritePngImage(context.outFolder + "/edges.png", edges, error))
    {
        context.Log("%s: cannot write edges.png: %s\n", tag, error.c_str());
        return false;
    }
    return true;
}

bool DrawGfxSceneWindowTriangles(GfxSceneContext& context, const GfxSceneWindowTriangles& triangles, const float color[4],
    const float clear[4], ComparedImage& image, const char* tag)
{
    GLApiWrapper& gl = *context.gl;
    // Drawn in clip space: the harness's projected positions, the matrices the identity.
    std::vector<float> positions;
    for (size_t i = 0; i + 1 < triangles.positions.size(); i += 2)
    {
        // Undoes the window mapping: 150 of 200 pixels becomes 0.5. GL fills the missing fourth
        // component with 1, so no perspective divide alters it.
        positions.push_back(float(triangles.positions[i] / context.width * 2.0 - 1.0));
        positions.push_back(float(triangles.positions[i + 1] / context.height * 2.0 - 1.0));
        positions.push_back(0.0f);
    }
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, GetGLSLTestVariant("Test/Unlit", context.level).text, context.level, program))
    {
        context.Log("%s: the reference program did not build\n", tag);
        return false;
    }
    const GLuint vertexArray = BeginDepthTestedReference(gl, context, clear);
    gl.glUseProgram(program.program);
    GLuint buffers[2] = {};
    gl.glGenBuffers(2, buffers);
    const GLint position = gl.glGetAttribLocation(program.program, "in_POSITION0");
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * 4), positions.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(GLuint(position));
    gl.glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    // Two bytes an index, matching GL_UNSIGNED_SHORT in the draw call.
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(triangles.indices.size() * 2), triangles.indices.data(), GL_STATIC_DRAW);
    SetWindowTrianglesMatrix(gl, program.program, "hlslcc_mtx4x4quelt_MatrixVP", Matrix4x4f::identity);
    SetWindowTrianglesMatrix(gl, program.program, "hlslcc_mtx4x4quelt_ObjectToWorld", Matrix4x4f::identity);
    gl.glUniform4fv(gl.glGetUniformLocation(program.program, "_Color"), 1, color);
    gl.glDisable(GL_CULL_FACE);
    gl.glDrawElements(GL_TRIANGLES, GLsizei(triangles.indices.size()), GL_UNSIGNED_SHORT, nullptr);
    gl.glDisableVertexAttribArray(GLuint(position));
    // The result is kept rather than returned at once, so the state reset and deletions below run
    // even when the read fails.
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program.program);
    return read;
}
