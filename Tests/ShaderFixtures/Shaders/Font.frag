#version 450
// The built-in font shader's Vulkan fragment stage: the vertex colour, its alpha times the
// coverage the font texture "_MainTex" (set 1) keeps in its alpha.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a);
}
