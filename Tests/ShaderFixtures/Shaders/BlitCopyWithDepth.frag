#version 450
// "Hidden/BlitCopyWithDepth"'s Vulkan fragment stage: the colour of "_MainTex" as it is, and the
// depth of the global "_dname" into the target's depth.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(set = 1, binding = 1) uniform sampler2D _dname;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texture(_MainTex, vs_TEXCOORD0);
    gl_FragDepth = texture(_dname, vs_TEXCOORD0).r;
}
