#version 450
// "Test/Billboard"'s Vulkan vertex stage: each corner of a billboard's shape (uv0, in the asset's
// size units) placed from the billboard's world position along the camera's billboard tangent and
// the world's up, scaled by the billboard's scale (uv1.xy) and the asset's size (width, height,
// bottom); the corner passed on, its x moved from -0.5..0.5 to 0..1.
layout(set = 0, binding = 0) uniform BillboardVertex
{
    mat4 quelt_MatrixVP;
    vec4 quelt_BillboardTangent;
    vec4 quelt_BillboardSize;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec2 in_TEXCOORD0;
layout(location = 2) in vec4 in_TEXCOORD1;
layout(location = 0) out vec2 vs_TEXCOORD0;

void main()
{
    vec3 world = in_POSITION0.xyz
        + quelt_BillboardTangent.xyz * (in_TEXCOORD0.x * quelt_BillboardSize.x * in_TEXCOORD1.x)
        + vec3(0.0, 1.0, 0.0) * ((in_TEXCOORD0.y * quelt_BillboardSize.y + quelt_BillboardSize.z) * in_TEXCOORD1.y);
    gl_Position = quelt_MatrixVP * vec4(world, 1.0);
    vs_TEXCOORD0 = vec2(in_TEXCOORD0.x + 0.5, in_TEXCOORD0.y);
}
