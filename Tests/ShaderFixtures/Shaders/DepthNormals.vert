#version 450
// The depth-normals shader's Vulkan vertex stage: the view-space normal and the linear depth over
// the far plane (_ProjectionParams.w is 1 / far).
layout(set = 0, binding = 0) uniform DepthNormalsVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
    mat4 quelt_MatrixV;
    vec4 _ProjectionParams;
    mat4 quelt_WorldToObject;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec4 vs_NORMALDEPTH;

void main()
{
    vec4 world = quelt_ObjectToWorld * in_POSITION0;
    gl_Position = quelt_MatrixVP * world;
    // Through the inverse transpose, so a non-uniformly scaled object keeps its normals square to
    // its surfaces.
    vec3 viewNormal = mat3(quelt_MatrixV) * (in_NORMAL0 * mat3(quelt_WorldToObject));
    vs_NORMALDEPTH = vec4(viewNormal, -(quelt_MatrixV * world).z * _ProjectionParams.w);
}
