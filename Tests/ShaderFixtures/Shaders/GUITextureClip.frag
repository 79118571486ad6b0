#version 450
// "Hidden/Internal-GUITextureClip"'s and "Hidden/Internal-GUITextureBlit"'s Vulkan fragment stage:
// the texture "_MainTex" times the vertex colour, its alpha times the clip texture's.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(set = 1, binding = 1) uniform sampler2D _GUIClipTexture;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 2) in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 outColor;

void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    color.a *= texture(_GUIClipTexture, vs_TEXCOORD1).a;
    outColor = color;
}
