#version 450
// "Hidden/Internal-MotionVectors"'s Vulkan vertex stages. The object pass (the default) draws the
// object where the camera draws it ("quelt_MatrixVP", its depth moved by the batching bias
// "_MotionVectorDepthBias", nearer by that much clip depth over w) and hands on its position through this frame's
// non-jittered view-projection "_NonJitteredVP" and last frame's, "_PreviousVP" after the
// object's previous world matrix "_PreviousM", from last frame's vertex where the draw has one
// ("_HasLastPositionData": a skinned mesh's previous skinned position, read as the normal), else
// from this frame's. CAMERA (the camera passes) draws the full-screen
// quad the pass gives (position in the full-screen projection, the normal the corner's world
// position on the near plane) and hands the world position on.
#ifdef CAMERA
layout(set = 0, binding = 0) uniform MotionVectorsCameraVertex
{
    mat4 quelt_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec3 vs_NEAR;
#else
layout(set = 0, binding = 0) uniform MotionVectorsObjectVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
    mat4 _NonJitteredVP;
    mat4 _PreviousVP;
    mat4 _PreviousM;
    float _MotionVectorDepthBias;
    float _HasLastPositionData;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec4 vs_CURRENT;
layout(location = 1) out vec4 vs_PREVIOUS;
#endif

void main()
{
#ifdef CAMERA
    gl_Position = quelt_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_NEAR = in_NORMAL0;
#else
    vec4 world = quelt_ObjectToWorld * in_POSITION0;
    gl_Position = quelt_MatrixVP * world;
    // The bias draws the object nearer: the Vulkan depth is reversed.
    gl_Position.z -= _MotionVectorDepthBias * gl_Position.w;
    vs_CURRENT = _NonJitteredVP * world;
    vec4 previous = _HasLastPositionData > 0.5 ? vec4(in_NORMAL0, 1.0) : in_POSITION0;
    vs_PREVIOUS = _PreviousVP * (_PreviousM * previous);
#endif
}
