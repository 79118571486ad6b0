#version 450
// "Test/LitProbe"'s Vulkan fragment stage: the object's light-probe SH at the world normal (the
// constant, linear and quadratic terms as the seven built-in vectors hold them) plus the main
// light's colour times the cosine to its direction, from one uniform block in set 2.
layout(set = 2, binding = 0) uniform LitProbeFragment
{
    vec4 quelt_SHAr;
    vec4 quelt_SHAg;
    vec4 quelt_SHAb;
    vec4 quelt_SHBr;
    vec4 quelt_SHBg;
    vec4 quelt_SHBb;
    vec4 quelt_SHC;
    vec4 _WorldSpaceLightPos0;
    vec4 _LightColor0;
};
layout(location = 0) in vec3 vs_POSITION0;
layout(location = 1) in vec3 vs_NORMAL0;
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    vec3 sh = vec3(dot(quelt_SHAr, n), dot(quelt_SHAg, n), dot(quelt_SHAb, n));
    vec4 quadratic = n.xyzz * n.yzzx;
    sh += vec3(dot(quelt_SHBr, quadratic), dot(quelt_SHBg, quadratic), dot(quelt_SHBb, quadratic));
    sh += quelt_SHC.rgb * (n.x * n.x - n.y * n.y);
    vec3 direct = _LightColor0.rgb * max(dot(n.xyz, _WorldSpaceLightPos0.xyz), 0.0);
    outColor = vec4(sh + direct, 1.0);
}
