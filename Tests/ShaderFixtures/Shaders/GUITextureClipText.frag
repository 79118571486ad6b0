#version 450
// "Hidden/Internal-GUITextureClipText"'s Vulkan fragment stage: the vertex colour, its alpha times
// the font texture's coverage (kept in its alpha) and the clip texture's alpha.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(set = 1, binding = 1) uniform sampler2D _GUIClipTexture;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 2) in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a * texture(_GUIClipTexture, vs_TEXCOORD1).a);
}
