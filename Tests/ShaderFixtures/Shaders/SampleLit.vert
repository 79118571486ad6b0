#version 450
// "Sample/Lit"'s Vulkan vertex stage: the world position, the world normal (through the inverse
// transpose) and uv0 for the fragment stage. With CASTER, the shadow caster's: a directional or
// spot light's depth pass (no SHADOWS_CUBE) moves the position in along the normal by the normal
// bias (quelt_LightShadowBias.z, scaled by the sine between the normal and the light) and pushes
// the clip depth away from the light by the depth bias (x, over w), the sign of x already suiting
// the depth direction; a point light's (SHADOWS_CUBE) keeps the position, its fragment stage
// writes the distance.
#ifdef CASTER
layout(set = 0, binding = 0) uniform SampleLitCasterVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_WorldToObject;
    mat4 quelt_MatrixVP;
    vec4 quelt_LightShadowBias;
    vec4 _WorldSpaceLightPos0;
};
#else
layout(set = 0, binding = 0) uniform SampleLitVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_WorldToObject;
    mat4 quelt_MatrixVP;
};
#endif
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 2) in vec2 in_TEXCOORD0;
layout(location = 0) out vec3 vs_WORLD;
layout(location = 1) out vec3 vs_NORMAL;
layout(location = 2) out vec2 vs_TEXCOORD0;

void main()
{
    vec4 world = quelt_ObjectToWorld * in_POSITION0;
    vec3 normal = normalize(in_NORMAL0 * mat3(quelt_WorldToObject));
#if defined(CASTER) && !defined(SHADOWS_CUBE)
    if (quelt_LightShadowBias.z != 0.0)
    {
        vec3 towards = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);
        float cosine = dot(normal, towards);
        world.xyz -= normal * (quelt_LightShadowBias.z * sqrt(max(0.0, 1.0 - cosine * cosine)));
    }
#endif
    gl_Position = quelt_MatrixVP * world;
#if defined(CASTER) && !defined(SHADOWS_CUBE)
    // A vertex behind a spot light (w not above 0) keeps its depth: the bias over its w would
    // turn round and, spread over the triangle's clipped part, pull it towards the light.
    if (gl_Position.w > 0.0)
        gl_Position.z += clamp(quelt_LightShadowBias.x / gl_Position.w, -1.0, 1.0);
#endif
    vs_WORLD = world.xyz;
    vs_NORMAL = normal;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
