// BillboardAsset, BillboardRenderer and the static ProceduralMaterial calls on the real billboard
// subsystem: a new asset holds its size and three arrays (a list is refilled to the count), a null
// array or list is reported by name, the asset and a camera fill a property block, a renderer names
// its asset until the asset is destroyed; procedural materials are supported and the processor
// usage is stored.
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
        Check.True(asset != null, "a new asset has its native object");
        Check.Equal(0.0f, asset.width, "a new asset's width");
        Check.Equal(0, asset.vertexCount, "a new asset's vertices");
        asset.width = 2.0f;
        asset.height = 4.0f;
        asset.bottom = 1.0f;
        Check.Equal(4.0f, asset.height, "the height is stored");
        asset.SetVertices(new Vector2[] { new Vector2(-0.5f, 0.0f), new Vector2(0.5f, 0.0f), new Vector2(0.5f, 1.0f), new Vector2(-0.5f, 1.0f) });
        asset.SetIndices(new List<ushort> { 0, 1, 2, 0, 2, 3 });
        asset.SetImageTexCoords(new Vector4[] { new Vector4(0.0f, 0.0f, 1.0f, 1.0f), new Vector4(0.0f, 0.5f, -1.0f, -1.0f) });
        Check.Equal(4, asset.vertexCount, "the vertices are stored");
        Check.Equal(6, asset.indexCount, "the indices are stored");
        Check.Equal(2, asset.imageCount, "the image rectangles are stored");
        List<ushort> indices = new List<ushort>(100);
        asset.GetIndices(indices);
        Check.Equal(6, indices.Count, "a list is refilled to the index count");
        Check.Equal((ushort)3, indices[5], "the last index");
        Check.Equal(0.5f, asset.GetVertices()[2].x, "a copy of the vertices");
        Check.ThrowsArgumentNull(() => asset.SetVertices((Vector2[])null), "vertices", "a null vertex array");
        Check.ThrowsArgumentNull(() => asset.SetImageTexCoords((Vector4[])null), "imageTexCoords", "a null texture-coordinate array");
        Check.ThrowsArgumentNull(() => asset.SetIndices((List<ushort>)null), "indices", "a null index list");
        Check.ThrowsArgumentNull(() => asset.GetVertices((List<Vector2>)null), "vertices", "a null list to fill");
        Check.Equal(4, asset.vertexCount, "a refused call leaves the vertices");

        GameObject viewer = new GameObject("BillboardProceduralCamera");
        Camera camera = viewer.AddComponent<Camera>();
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        asset.MakeMaterialProperties(block, camera);
        Check.Equal(new Vector4(2.0f, 4.0f, 1.0f, 0.0f), block.GetVector("quelt_BillboardSize"), "the asset's size in the block");
        Check.Equal(2.0f, block.GetVector("quelt_BillboardInfo").x, "the image count in the block");
        Object.DestroyImmediate(viewer);

        GameObject owner = new GameObject("BillboardProceduralChecks");
        BillboardRenderer renderer = owner.AddComponent<BillboardRenderer>();
        Check.True(renderer != null, "a billboard renderer is added");
        Check.True(renderer.billboard == null, "a new renderer names no asset");
        renderer.billboard = asset;
        Check.True(renderer.billboard == asset, "the renderer names its asset");
        Object.DestroyImmediate(asset);
        Check.True(renderer.billboard == null, "a destroyed asset is named no more");
        Check.Throws<NullReferenceException>(() => { float width = asset.width; }, null, "the width of a destroyed asset");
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
