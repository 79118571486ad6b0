#version 450
// The screen-space shadow collector's Vulkan fragment stage. Each pixel's position comes from the
// camera depth texture: along the far-plane ray scaled by the linear depth, or (INV_PROJECTION)
// through the camera's inverse projection where a script's projection is not a plain perspective.
// The cascade is the one whose split range holds the view depth, or (SPLIT_SPHERES) the first
// whose split sphere holds the position; past the last one the pixel is lit. SOFT filters over 3 x 3 texels of the cascade. The Vulkan device's depth is reversed (1 at
// the near plane), both in the camera depth texture and in the shadow map.
layout(set = 1, binding = 0) uniform sampler2D _CameraDepthTexture;
layout(set = 1, binding = 1) uniform sampler2DShadow _ShadowMapTexture;
layout(set = 2, binding = 0) uniform ScreenSpaceShadowsFragment
{
    mat4 quelt_CameraToWorld;
    mat4 quelt_CameraInvProjection;
    mat4 quelt_WorldToShadow0;
    mat4 quelt_WorldToShadow1;
    mat4 quelt_WorldToShadow2;
    mat4 quelt_WorldToShadow3;
    vec4 _ZBufferParams;
    vec4 _LightSplitsNear;
    vec4 _LightSplitsFar;
    vec4 _LightShadowData;
    vec4 quelt_ShadowSplitSpheres0;
    vec4 quelt_ShadowSplitSpheres1;
    vec4 quelt_ShadowSplitSpheres2;
    vec4 quelt_ShadowSplitSpheres3;
    vec4 quelt_ShadowSplitSqRadii;
};
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 1) in vec3 vs_TEXCOORD1;
layout(location = 0) out vec4 outColor;

void main()
{
    float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
#ifdef INV_PROJECTION
    vec4 clip = vec4(vs_TEXCOORD0 * 2.0 - 1.0, 1.0 - 2.0 * depth, 1.0);
    vec4 view = quelt_CameraInvProjection * clip;
    vec3 cameraPoint = vec3(view.xy, -view.z) / view.w;
#else
    vec3 cameraPoint = vs_TEXCOORD1 * (1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y));
#endif
    vec4 world = quelt_CameraToWorld * vec4(cameraPoint, 1.0);
#ifdef SPLIT_SPHERES
    vec3 fromCenters[4] = vec3[4](world.xyz - quelt_ShadowSplitSpheres0.xyz, world.xyz - quelt_ShadowSplitSpheres1.xyz,
        world.xyz - quelt_ShadowSplitSpheres2.xyz, world.xyz - quelt_ShadowSplitSpheres3.xyz);
    vec4 weights = vec4(0.0);
    for (int cascade = 3; cascade >= 0; --cascade)
        if (dot(fromCenters[cascade], fromCenters[cascade]) < quelt_ShadowSplitSqRadii[cascade])
            weights = vec4(equal(ivec4(0, 1, 2, 3), ivec4(cascade)));
#else
    vec4 weights = vec4(greaterThanEqual(vec4(cameraPoint.z), _LightSplitsNear)) * vec4(lessThan(vec4(cameraPoint.z), _LightSplitsFar));
#endif
    float shadow = 1.0;
    if (dot(weights, vec4(1.0)) > 0.0)
    {
        vec3 coord = (quelt_WorldToShadow0 * world).xyz * weights.x + (quelt_WorldToShadow1 * world).xyz * weights.y
            + (quelt_WorldToShadow2 * world).xyz * weights.z + (quelt_WorldToShadow3 * world).xyz * weights.w;
#ifdef SOFT
        vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));
        shadow = 0.0;
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                shadow += texture(_ShadowMapTexture, vec3(coord.xy + vec2(x, y) * texel, coord.z));
        shadow /= 9.0;
#else
        shadow = texture(_ShadowMapTexture, coord);
#endif
    }
    outColor = vec4(mix(_LightShadowData.x, 1.0, shadow));
}
