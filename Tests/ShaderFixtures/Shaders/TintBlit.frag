#version 450
// "Test/TintBlit"'s Vulkan fragment stage: the source's colour times (1, 0.75, 0.5), its alpha kept.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0);
    outColor = vec4(color.rgb * vec3(1.0, 0.75, 0.5), color.a);
}
