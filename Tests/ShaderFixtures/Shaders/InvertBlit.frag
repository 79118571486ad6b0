#version 450
// "Test/InvertBlit"'s Vulkan fragment stage: the source's colour inverted, its alpha kept.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0);
    outColor = vec4(vec3(1.0) - color.rgb, color.a);
}
