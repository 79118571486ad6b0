#version 450
// "Test/TerrainGIMeta"'s Vulkan fragment stage: the base map "_MainTex" (set 1) where
// "quelt_MetaFragmentControl" (the block of set 2) asks for albedo, black otherwise; alpha 1.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
layout(set = 2, binding = 0) uniform TerrainGIMetaFragment
{
    vec4 quelt_MetaFragmentControl;
};
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = quelt_MetaFragmentControl.x != 0.0 ? vec4(texture(_MainTex, vs_TEXCOORD0).rgb, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
