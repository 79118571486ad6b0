/*
 * Draws a mesh one sub-mesh at a time: each turn looks up the buffers and index range, logs them
 * and issues a device draw of that single range. The same channel mask goes to the lookup and to
 * the draw.
 */
#include "Tests/GfxScene/GfxSceneMeshDraws.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Tests/GfxScene/GfxScene.h"

// The colour is flat, so a triangle crossing x = 0 still shows one colour, picked by its provoking
// vertex (the last one by GL's default).
const char* const kSceneMeshDefaultsProgram = R"(#ifdef VERTEX
#version 330
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
flat out vec4 vs_COLOR0;
void main()
{
    gl_Position = vec4(in_POSITION0.xyz, 1.0);
    vs_COLOR0 = in_POSITION0.x < 0.0 ? in_COLOR0 : vec4(in_NORMAL0 + vec3(in_TEXCOORD0, 0.0), 1.0);
}
#endif
#ifdef FRAGMENT
#version 330
flat in vec4 vs_COLOR0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0;
}
#endif
)";

bool DrawSceneMeshSubMeshes(GfxSceneContext& context, const char* scene, const char* name, const MeshDrawData& data,
    int32_t subMeshCount, uint32_t channels)
{
    GfxDevice& device = *context.device;
    for (int32_t subMesh = 0; subMesh < subMeshCount; ++subMesh)
    {
        MeshDrawBuffers buffers;
        DrawBuffersRange range;
        // A filled range without a vertex declaration counts as nothing to draw too. Sub-meshes
        // before the failing one have already been drawn by then.
        if (!FillDrawBuffersForSubMesh(device, data, channels, subMesh, buffers, range, false) ||
            buffers.m_Declaration == nullptr)
        {
            context.Log("%s: the %s's sub-mesh %d has nothing to draw\n", scene, name, subMesh);
            return false;
        }
        context.Log("%s: %s sub-mesh %d: %d streams, topology %d, first byte %d, %d indices\n", scene, name, subMesh,
            buffers.m_StreamCount, range.m_Topology, range.m_FirstIndexByte, range.m_IndexCount);
        device.DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1,
            buffers.m_Declaration, channels);
    }
    return true;
}
