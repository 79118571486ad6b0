#version 450
// "Hidden/BlitCopy"'s Vulkan fragment stage: the source texture as it is.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texture(_MainTex, vs_TEXCOORD0);
}
