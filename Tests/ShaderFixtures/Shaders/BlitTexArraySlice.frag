#version 450
// "Hidden/VR/BlitTexArraySlice"'s Vulkan fragment stage: one slice ("_ArraySliceIndex") of a
// texture array.
layout(set = 1, binding = 0) uniform sampler2DArray _MainTex;
layout(set = 2, binding = 0) uniform BlitSliceFragment
{
    float _ArraySliceIndex;
};
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texture(_MainTex, vec3(vs_TEXCOORD0, _ArraySliceIndex));
}
