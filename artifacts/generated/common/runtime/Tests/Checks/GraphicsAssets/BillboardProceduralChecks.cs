// BillboardAsset, BillboardRenderer and the static ProceduralMaterial calls in a player without
// billboard assets or procedural materials: a new asset has no native object, so its calls raise,
// while a null array or list is reported by name before the asset is looked at; a renderer names
// no asset; procedural materials are supported and the processor usage is stored.
using System;
using System.Collections.Generic;
using QueltEngine;
using Object = QueltEngine.Object;

public class BillboardProceduralChecks : GraphicsCheckGroup
{
    public override string Name { get { return "BillboardProcedural"; } }

    public override void Run()
    {
        BillboardAsset asset = new BillboardAsset();
        Check.True(asset == null, "without billboard assets a new asset has no native object");
        Check.Throws<NullReferenceException>(() => { float width = asset.width; }, null, "width of an asset without native object");
        Check.Throws<NullReferenceException>(() => asset.GetIndices(new List<ushort>(100)), null,
            "filling a list from an asset without native object");
        Check.ThrowsArgumentNull(() => asset.SetVertices((Vector2[])null), "vertices", "a null vertex array");
        Check.ThrowsArgumentNull(() => asset.SetImageTexCoords((Vector4[])null), "imageTexCoords", "a null texture-coordinate array");
        Check.ThrowsArgumentNull(() => asset.SetIndices((List<ushort>)null), "indices", "a null index list");
        Check.ThrowsArgumentNull(() => asset.GetVertices((List<Vector2>)null), "vertices", "a null list to fill");

        GameObject owner = new GameObject("BillboardProceduralChecks");
        BillboardRenderer renderer = owner.AddComponent<BillboardRenderer>();
        Check.True(renderer != null, "a billboard renderer is added");
        Check.True(renderer.billboard == null, "a renderer names no asset");
        renderer.billboard = asset;
        Check.True(renderer.billboard == null, "without billboard assets a renderer still names none");
        Object.DestroyImmediate(owner);
        Check.Throws<NullReferenceException>(() => { BillboardAsset held = renderer.billboard; }, null,
            "the asset of a destroyed renderer");

        Check.True(ProceduralMaterial.isSupported, "procedural materials are supported");
        ProceduralProcessorUsage usage = ProceduralMaterial.substanceProcessorUsage;
        ProceduralMaterial.substanceProcessorUsage = ProceduralProcessorUsage.Half;
        Check.Equal(ProceduralProcessorUsage.Half, ProceduralMaterial.substanceProcessorUsage, "the processor usage is stored");
        ProceduralMaterial.substanceProcessorUsage = usage;
        ProceduralMaterial.StopRebuilds();
    }
}
