#version 450
// "Hidden/BlitCopyDepth"'s Vulkan fragment stage: the source's depth into the target's depth, and
// into every colour channel for a colour target.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    float depth = texture(_MainTex, vs_TEXCOORD0).r;
    gl_FragDepth = depth;
    outColor = vec4(depth);
}
