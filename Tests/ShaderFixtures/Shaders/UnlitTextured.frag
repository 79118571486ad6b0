#version 450
// "Test/UnlitTextured"'s Vulkan fragment stage: the texture "_MainTex" (set 1) times the material
// colour of a block in set 2.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(set = 2, binding = 0) uniform UnlitTexturedFragment
{
    vec4 _Color;
};
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texture(_MainTex, vs_TEXCOORD0) * _Color;
}
