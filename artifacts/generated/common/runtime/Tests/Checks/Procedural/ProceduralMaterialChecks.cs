// ProceduralMaterial and ProceduralTexture on the real procedural classes: a material loaded from
// its written archive lists its inputs, reads and sets them (unknown names answer neutral values),
// names its generated textures, computes them on the processing thread so that a readable RAW
// output gives its pixels, round-trips its preset, and once frozen refuses every change with the
// frozen message; a destroyed material is a null reference.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class ProceduralMaterialChecks : CheckGroup
{
    public override string Name { get { return "ProceduralMaterial"; } }

    static string Frozen(string operation)
    {
        return "ProceduralMaterial bricks has been frozen with FreezeAndReleaseSourceData() and " + operation
            + "() cannot be used anymore.";
    }

    public override void Run()
    {
        ProceduralMaterial material = Resources.Load<ProceduralMaterial>("proceduralchecks/bricks");
        Check.True(material != null, "the written material loads");
        Check.True(ProceduralMaterial.isSupported, "procedural materials are supported");
        Check.Equal(ProceduralLoadingBehavior.Generate, material.loadingBehavior, "the stored loading behaviour");
        Check.True(material.isLoadTimeGenerated, "a generating material is generated at load");
        Check.True(material.isReadable, "the stored readable flag");
        Check.True(!material.isFrozen, "a loaded material is not frozen");

        ProceduralPropertyDescription[] inputs = material.GetProceduralPropertyDescriptions();
        Check.Equal(4, inputs.Length, "one description per input");
        Check.Equal("$outputsize", inputs[0].name, "the inputs in order");
        Check.Equal("tint", inputs[2].name, "the tint's description");
        Check.Equal(ProceduralPropertyType.Color4, inputs[2].type, "the tint's type");
        Check.True(material.HasProceduralProperty("tint"), "the tint is an input");
        Check.True(!material.HasProceduralProperty("missing"), "an unknown name is no input");

        Check.Equal(new Color(0.9f, 0.5f, 0.2f, 1.0f), material.GetProceduralColor("tint"), "the tint's stored value");
        material.SetProceduralColor("tint", new Color(0.25f, 0.5f, 0.75f, 1.0f));
        Check.Equal(new Color(0.25f, 0.5f, 0.75f, 1.0f), material.GetProceduralColor("tint"), "the tint is set");
        Check.Equal(0.0f, material.GetProceduralFloat("missing"), "an unknown float");
        Check.Equal(-1, material.GetProceduralEnum("missing"), "an unknown enumeration");
        Check.Equal("", material.GetProceduralString("missing"), "an unknown string");
        Check.True(material.GetProceduralTexture("missing") == null, "an unknown image input");
        Check.Equal(Vector4.zero, material.GetProceduralVector("missing"), "an unknown vector");
        material.SetProceduralFloat("missing", 3.0f);
        Check.True(!material.IsProceduralPropertyCached("tint"), "an input is not cached at first");
        material.CacheProceduralProperty("tint", true);
        Check.True(material.IsProceduralPropertyCached("tint"), "the cached flag is set");
        material.CacheProceduralProperty("tint", false);

        ProceduralTexture[] textures = material.GetGeneratedTextures();
        Check.Equal(3, textures.Length, "one texture per output");
        Check.True(textures[0] != null && textures[2] != null, "every output resolves");
        Check.True(material.GetGeneratedTexture("Normal") == textures[1], "an output by its name");
        Check.True(material.GetGeneratedTexture("Nothing") == null, "no output of an unknown name");
        Check.True(textures[0].hasAlpha, "a RAW output has alpha");

        material.RebuildTexturesImmediately();
        Check.True(!material.isProcessing, "an immediate rebuild has finished");
        Check.True(textures[0].HasBeenGenerated(), "the diffuse output is generated");
        Color32[] pixels = textures[0].GetPixels32(0, 0, 1, 1);
        Check.Equal(64, pixels.Length, "the whole 8 x 8 level, whatever block is named");
        // Noise over a gradient: the computed pixels differ across the level, where the placeholder
        // would be one colour.
        bool varies = false;
        for (int i = 1; i < pixels.Length; ++i)
            varies = varies || pixels[i].r != pixels[0].r || pixels[i].g != pixels[0].g || pixels[i].b != pixels[0].b;
        Check.True(varies, "the computed diffuse pixels vary across the level");

        string preset = material.preset;
        Check.True(preset.StartsWith("<sbspresets formatversion=\"1.0\" count=\"1\">"), "the preset text: " + preset);
        material.SetProceduralColor("tint", new Color(1.0f, 0.0f, 0.0f, 1.0f));
        material.preset = preset;
        Check.Equal(new Color(0.25f, 0.5f, 0.75f, 1.0f), material.GetProceduralColor("tint"), "the preset's value is back");

        ProceduralProcessorUsage usage = ProceduralMaterial.substanceProcessorUsage;
        ProceduralMaterial.substanceProcessorUsage = ProceduralProcessorUsage.Half;
        Check.Equal(ProceduralProcessorUsage.Half, ProceduralMaterial.substanceProcessorUsage, "the system's processor usage");
        ProceduralMaterial.substanceProcessorUsage = usage;

        material.FreezeAndReleaseSourceData();
        Check.True(material.isFrozen, "the material is frozen");
        Check.Throws<InvalidOperationException>(() => material.SetProceduralFloat("tint", 1.0f), Frozen("SetProceduralFloat"),
            "a frozen material's float");
        Check.Throws<InvalidOperationException>(() => material.SetProceduralColor("tint", Color.white), Frozen("SetProceduralColor"),
            "a frozen material's colour");
        Check.Throws<InvalidOperationException>(() => material.RebuildTextures(), Frozen("RebuildTextures"), "a frozen rebuild");
        Check.Throws<InvalidOperationException>(() => { material.cacheSize = ProceduralCacheSize.Heavy; }, Frozen("cacheSize"),
            "a frozen cache size");
        Check.Throws<InvalidOperationException>(() => { material.preset = preset; }, Frozen("SetPreset"), "a frozen preset");
        Check.Equal(new Color(0.25f, 0.5f, 0.75f, 1.0f), material.GetProceduralColor("tint"), "readers still work once frozen");
        material.FreezeAndReleaseSourceData();

        Object.DestroyImmediate(material, true);
        Check.Throws<NullReferenceException>(() => { bool frozen = material.isFrozen; }, null, "a destroyed material");
        ProceduralMaterial.StopRebuilds();
    }
}
