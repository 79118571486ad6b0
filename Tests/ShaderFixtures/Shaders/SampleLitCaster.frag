#version 450
// "Sample/Lit"'s Vulkan fragment stage of the shadow caster pass: nothing but depth for a
// directional or spot light's map; with SHADOWS_CUBE the distance from the point light over its
// range, moved out by the depth bias ("quelt_LightShadowBias.x"), into the cube's colour.
layout(location = 0) in vec3 vs_WORLD;
layout(location = 1) in vec3 vs_NORMAL;
layout(location = 2) in vec2 vs_TEXCOORD0;
#ifdef SHADOWS_CUBE
layout(set = 2, binding = 0) uniform SampleLitCasterFragment
{
    vec4 _LightPositionRange;
    vec4 quelt_LightShadowBias;
};
layout(location = 0) out vec4 SV_Target0;
#endif

void main()
{
#ifdef SHADOWS_CUBE
    SV_Target0 = vec4((length(vs_WORLD - _LightPositionRange.xyz) + quelt_LightShadowBias.x) * _LightPositionRange.w);
#endif
}
