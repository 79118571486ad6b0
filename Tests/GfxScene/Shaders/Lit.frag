#version 450
// The Vulkan twin of "Test/Lit"'s fragment stage: _MainTex (set 1) times the tint, lit by the
// light direction unless _Mode is 1; the material block (with _Mode, which GL keeps loose) in set 2.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(set = 2, binding = 0) uniform PerMaterial
{
    vec4 _Tint;
    vec3 _LightDir;
    float _Intensity;
    int _Mode;
};
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 1) in vec3 vs_NORMAL0;
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Tint;
    float light = max(dot(normalize(vs_NORMAL0), normalize(_LightDir)), 0.0) * _Intensity;
    if (_Mode == 1)
        light = 1.0;
    outColor = vec4(albedo.rgb * light, albedo.a);
}
