#version 450
// "Hidden/TerrainEngine/BillboardTree"'s Vulkan vertex stage: every corner of a tree's quad holds
// the tree's world position; its offset in billboard units (uv1) moves it along the imposter
// camera's right and up, so the quad faces the camera the atlas was drawn from. The tint is
// passed on as the colour.
layout(set = 0, binding = 0) uniform TreeBillboardVertex
{
    mat4 quelt_MatrixVP;
    vec4 _TreeBillboardCameraRight;
    vec4 _TreeBillboardCameraUp;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 2) in vec2 in_TEXCOORD1;
layout(location = 0) out vec3 vs_COLOR0;

void main()
{
    vec3 world = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x
        + _TreeBillboardCameraUp.xyz * in_TEXCOORD1.y;
    gl_Position = quelt_MatrixVP * vec4(world, 1.0);
    vs_COLOR0 = in_COLOR0.rgb;
}
