#version 450
// "Test/GILit"'s Vulkan fragment stage, the values in the block of set 2. Forward: "_Color" times
// the irradiance of the real-time lightmap "quelt_DynamicLightmap" (set 1; with DYNAMICLIGHTMAP_ON,
// else none), plus "_EmissionColor". META: "_Color" where "quelt_MetaFragmentControl".x asks for
// albedo, "_EmissionColor" where .y asks for emission, black otherwise.
layout(set = 2, binding = 0) uniform GILitFragment
{
    vec4 _Color;
    vec4 _EmissionColor;
#if defined(META)
    vec4 quelt_MetaFragmentControl;
#endif
};
#if defined(DYNAMICLIGHTMAP_ON)
layout(set = 1, binding = 0) uniform sampler2D quelt_DynamicLightmap;
layout(location = 0) in vec2 vs_TEXCOORD2;
#endif
layout(location = 0) out vec4 outColor;

void main()
{
#if defined(META)
    if (quelt_MetaFragmentControl.x != 0.0)
        outColor = vec4(_Color.rgb, 1.0);
    else if (quelt_MetaFragmentControl.y != 0.0)
        outColor = vec4(_EmissionColor.rgb, 1.0);
    else
        outColor = vec4(0.0, 0.0, 0.0, 1.0);
#else
    vec3 irradiance = vec3(0.0);
#if defined(DYNAMICLIGHTMAP_ON)
    irradiance = texture(quelt_DynamicLightmap, vs_TEXCOORD2).rgb;
#endif
    outColor = vec4(_Color.rgb * irradiance + _EmissionColor.rgb, 1.0);
#endif
}
