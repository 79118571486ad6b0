#version 450
// "Hidden/Internal-CombineDepthNormals"'s Vulkan fragment stage: the G-buffer's world normal
// ("_CameraNormalsTexture", 0..1 per axis) turned into the view and projected into red and green,
// the depth texture's linear depth over the far plane in 16 bits over blue and alpha, as the
// depth-normals shader writes them; each pixel reads its own texel (the blit has no source whose
// uv it could follow). Pixels without an object (depth at the far plane) keep the
// clear colour.
layout(set = 1, binding = 0) uniform sampler2D _CameraDepthTexture;
layout(set = 1, binding = 1) uniform sampler2D _CameraNormalsTexture;
layout(set = 2, binding = 0) uniform CombineDepthNormalsFragment
{
    mat4 quelt_WorldToCamera;
    vec4 _ZBufferParams;
};
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float rawDepth = texelFetch(_CameraDepthTexture, pixel, 0).r;
    float depth = 1.0 / (_ZBufferParams.x * rawDepth + _ZBufferParams.y);
    if (depth >= 1.0)
        discard;
    vec3 world = texelFetch(_CameraNormalsTexture, pixel, 0).xyz * 2.0 - 1.0;
    // The view looks down its negative z: camera space with z turned round.
    vec3 n = normalize(mat3(quelt_WorldToCamera) * world) * vec3(1.0, 1.0, -1.0);
    const float scale = 1.7777;
    vec2 projected = n.xy / (n.z + 1.0) / scale * 0.5 + 0.5;
    vec2 encodedDepth = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 1.0));
    encodedDepth.x -= encodedDepth.y / 255.0;
    SV_Target0 = vec4(projected, encodedDepth);
}
