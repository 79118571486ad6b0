#version 450
// "Hidden/Internal-GUITexture"'s Vulkan fragment stage: the texture "_MainTex" (set 1) times twice
// the vertex colour, so that a colour of 0.5 shows the texture as it is.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * 2.0;
}
