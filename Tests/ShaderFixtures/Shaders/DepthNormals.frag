#version 450
// The depth-normals shader's Vulkan fragment stage: the normal stereographically projected into
// red and green, the depth 0..1 in 16 bits over blue and alpha.
layout(location = 0) in vec4 vs_NORMALDEPTH;
layout(location = 0) out vec4 outColor;

void main()
{
    vec3 n = normalize(vs_NORMALDEPTH.xyz);
    const float scale = 1.7777;
    vec2 projected = n.xy / (n.z + 1.0) / scale * 0.5 + 0.5;
    float depth = clamp(vs_NORMALDEPTH.w, 0.0, 1.0);
    vec2 encodedDepth = fract(vec2(1.0, 255.0) * depth);
    encodedDepth.x -= encodedDepth.y / 255.0;
    outColor = vec4(projected, encodedDepth);
}
