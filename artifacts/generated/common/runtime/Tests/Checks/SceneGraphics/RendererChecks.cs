// Renderer, MeshFilter and MeshRenderer: the 16-bit sorting order and lightmap index, the sorting
// layer's validation, material slots, property blocks, static batching's warning and placement,
// the packed settings, object references and destroyed receivers.
using System;
using System.Collections.Generic;
using QueltEngine;
using QueltEngine.Rendering;
using Object = QueltEngine.Object;

public class RendererChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Renderer"; } }

    const string kInvalidLayer = "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).";

    public override void Run()
    {
        MeshRenderer scene = host.GetComponent<MeshRenderer>();
        Check.True(scene != null, "the runner's GameObject has a MeshRenderer");
        Material material = scene.sharedMaterial;
        Check.True(material != null, "the scene renderer has a material");

        MeshRenderer renderer = new GameObject("RendererChecks").AddComponent<MeshRenderer>();
        CheckSortingAndLightmaps(renderer);
        CheckMaterialSlots(renderer, material);
        CheckPropertyBlocks(renderer);
        CheckStaticBatching(renderer);
        CheckSettingsAndReferences(renderer);
        CheckMeshes(scene, renderer);

        Object.DestroyImmediate(renderer.gameObject);
        Check.Throws<NullReferenceException>(() => { int order = renderer.sortingOrder; }, "", "sortingOrder of a destroyed renderer");
        Check.Throws<NullReferenceException>(() => renderer.sharedMaterial = material, "", "sharedMaterial of a destroyed renderer");
        Check.Throws<NullReferenceException>(() => { Bounds b = renderer.bounds; }, "", "bounds of a destroyed renderer");
        Check.Throws<NullReferenceException>(() => renderer.additionalVertexStreams = null, "",
            "additionalVertexStreams of a destroyed renderer");
        // The destination is checked before the receiver.
        Check.Throws<NullReferenceException>(() => renderer.GetPropertyBlock(null), "dest property block is null",
            "GetPropertyBlock(null) on a destroyed renderer");
        Check.Throws<NullReferenceException>(() => renderer.materials = null, "material array is null",
            "materials = null on a destroyed renderer");
    }

    static void CheckSortingAndLightmaps(Renderer renderer)
    {
        renderer.sortingOrder = 40000;
        Check.Equal(-25536, renderer.sortingOrder, "sortingOrder keeps 16 bits");
        renderer.sortingOrder = -32768;
        Check.Equal(-32768, renderer.sortingOrder, "the smallest order");

        Check.Equal(-1, renderer.lightmapIndex, "a new renderer has no lightmap");
        renderer.lightmapIndex = 3;
        Check.Equal(3, renderer.lightmapIndex, "lightmap 3");
        renderer.lightmapIndex = -1;
        Check.Equal(-1, renderer.lightmapIndex, "-1 reads back as none");
        renderer.realtimeLightmapIndex = 65534;
        Check.Equal(65534, renderer.realtimeLightmapIndex, "the largest realtime lightmap");
        Check.Equal(-1, renderer.lightmapIndex, "the realtime index is a slot of its own");
        renderer.realtimeLightmapIndex = 65535;
        Check.Equal(-1, renderer.realtimeLightmapIndex, "the stored 0xFFFF, as -1 stores it, reads as none");

        int before = renderer.sortingLayerID;
        int logged = CountLogged(kInvalidLayer, () => renderer.sortingLayerID = 5);
        Check.Equal(1, logged, "an unknown layer ID is reported once");
        Check.Equal(before, renderer.sortingLayerID, "an unknown layer ID keeps the layer");
        Check.Equal("Default", renderer.sortingLayerName, "the default layer's name");
        // The tag manager gives an unknown name the default layer's ID 0, which is valid.
        logged = CountLogged(kInvalidLayer, () => renderer.sortingLayerName = "No Such Sorting Layer");
        Check.Equal(0, logged, "an unknown layer name is the default layer's");
        Check.Equal(0, renderer.sortingLayerID, "an unknown layer name selects the default layer");
        renderer.sortingLayerName = null;
        Check.Equal("Default", renderer.sortingLayerName, "a null name is the default layer's");
    }

    static void CheckMaterialSlots(Renderer renderer, Material material)
    {
        renderer.sharedMaterials = new Material[0];
        Check.Equal(0, renderer.sharedMaterials.Length, "no slots");
        Check.Equal(null, renderer.sharedMaterial, "sharedMaterial without slots");
        Check.Equal(0, renderer.materials.Length, "materials without slots");
        // The renderer's own material without a slot is a copy of the default one, in a new slot.
        Material made = renderer.material;
        Check.True(made != null && made != material, "material without slots makes one");
        Check.Equal(1, renderer.sharedMaterials.Length, "in a new slot");
        Check.Equal(made, renderer.sharedMaterial, "the new slot holds it");

        renderer.sharedMaterials = new Material[0];
        renderer.material = material;
        Material[] slots = renderer.sharedMaterials;
        Check.Equal(1, slots.Length, "setting a material makes a slot");
        Check.Equal(material, slots[0], "the material in the new slot");

        renderer.sharedMaterials = new Material[] { null, material, null };
        renderer.sharedMaterial = material;
        slots = renderer.sharedMaterials;
        Check.Equal(3, slots.Length, "three slots stay three");
        Check.True(slots[0] == material && slots[1] == material && slots[2] == null, "only slot 0 changed");
        renderer.sharedMaterial = null;
        Check.Equal(null, renderer.sharedMaterials[0], "slot 0 emptied");
        Check.Equal(material, renderer.sharedMaterials[1], "slot 1 kept");

        Check.Throws<NullReferenceException>(() => renderer.materials = null, "material array is null", "materials = null");
        Check.Throws<NullReferenceException>(() => renderer.sharedMaterials = null, "material array is null", "sharedMaterials = null");
        Check.Equal(3, renderer.sharedMaterials.Length, "a refused array changes nothing");

        // The renderer's own copies: made once, then kept in the slots.
        renderer.sharedMaterials = new Material[] { material, material };
        Material[] own = renderer.materials;
        Check.Equal(2, own.Length, "one copy per slot");
        Check.True(own[0] != null && own[0] != material && own[1] != material && own[0] != own[1], "each slot has its own copy");
        Check.Equal(own[0], renderer.sharedMaterial, "the copy replaced the shared material");
        Check.Equal(own[0], renderer.material, "asked again, the same copy");
    }

    static void CheckPropertyBlocks(Renderer renderer)
    {
        Check.Throws<NullReferenceException>(() => renderer.GetPropertyBlock(null), "dest property block is null", "GetPropertyBlock(null)");
        // Dropping the block of a renderer that has none is no error.
        renderer.SetPropertyBlock(null);
    }

    static void CheckStaticBatching(Renderer renderer)
    {
        Check.Equal(false, renderer.isPartOfStaticBatch, "a new renderer is not batched");
        renderer.transform.position = new Vector3(1f, 2f, 3f);
        Check.Equal(renderer.transform.localToWorldMatrix, renderer.localToWorldMatrix, "an unbatched renderer has its transform's matrix");
        Check.Equal(renderer.transform.worldToLocalMatrix, renderer.worldToLocalMatrix, "and its inverse");

        renderer.sharedMaterials = new Material[] { null };
        PrivateInstanceCall(renderer, "SetStaticBatchInfo", 0, 1);
        Check.Equal(true, renderer.isPartOfStaticBatch, "batched");
        Check.Equal(Matrix4x4.identity, renderer.localToWorldMatrix, "batched without a root: the identity");
        Check.Equal(Matrix4x4.identity, renderer.worldToLocalMatrix, "and its inverse");

        Vector4 value = new Vector4(2f, 3f, 0.25f, 0.5f);
        int logged = CountLogged("The renderer RendererChecks is a part of a static batch. Setting the lightmap scale and offset will not "
            + "affect the rendering. The scale and offset is already burnt into the lightmapping UVs in the static batch.",
            () => renderer.lightmapScaleOffset = value);
        Check.Equal(1, logged, "the static-batch warning, once");
        Check.Equal(value, renderer.lightmapScaleOffset, "the value is stored all the same");
        logged = CountLogged("The renderer RendererChecks is a part", () => renderer.realtimeLightmapScaleOffset = value);
        Check.Equal(0, logged, "the realtime scale-offset warns of nothing");
        Check.Equal(value, renderer.realtimeLightmapScaleOffset, "the realtime value");

        PrivateInstanceCall(renderer, "SetStaticBatchInfo", 0, 0);
        Check.Equal(false, renderer.isPartOfStaticBatch, "unbatched again");
        logged = CountLogged("The renderer RendererChecks is a part", () => renderer.lightmapScaleOffset = new Vector4(1f, 1f, 0f, 0f));
        Check.Equal(0, logged, "an unbatched renderer warns of nothing");
    }

    static void CheckSettingsAndReferences(Renderer renderer)
    {
        renderer.shadowCastingMode = (ShadowCastingMode)6;
        Check.Equal(ShadowCastingMode.TwoSided, renderer.shadowCastingMode, "the shadow mode keeps 2 bits");
        renderer.motionVectorGenerationMode = (MotionVectorGenerationMode)5;
        Check.Equal(MotionVectorGenerationMode.Object, renderer.motionVectorGenerationMode, "the motion vector mode keeps 2 bits");
        renderer.reflectionProbeUsage = ReflectionProbeUsage.Simple;
        Check.Equal(ReflectionProbeUsage.Simple, renderer.reflectionProbeUsage, "reflection probe usage");
        renderer.lightProbeUsage = LightProbeUsage.Off;
        Check.Equal(LightProbeUsage.Off, renderer.lightProbeUsage, "light probe usage");
        renderer.receiveShadows = false;
        Check.Equal(false, renderer.receiveShadows, "receiveShadows off");
        renderer.allowOcclusionWhenDynamic = false;
        Check.Equal(false, renderer.allowOcclusionWhenDynamic, "allowOcclusionWhenDynamic off");
        renderer.allowOcclusionWhenDynamic = true;
        Check.Equal(true, renderer.allowOcclusionWhenDynamic, "allowOcclusionWhenDynamic on");
        renderer.enabled = false;
        Check.Equal(false, renderer.enabled, "disabled");
        Check.Equal(false, renderer.isVisible, "a disabled renderer is not visible");
        renderer.enabled = true;

        Transform anchor = new GameObject("RendererChecksAnchor").transform;
        renderer.probeAnchor = anchor;
        Check.Equal(anchor, renderer.probeAnchor, "the probe anchor");
        renderer.lightProbeProxyVolumeOverride = anchor.gameObject;
        Check.Equal(anchor.gameObject, renderer.lightProbeProxyVolumeOverride, "the proxy volume override");
        Object.DestroyImmediate(anchor.gameObject);
        Check.True(renderer.probeAnchor == null, "a destroyed anchor reads as null");
        renderer.probeAnchor = null;
        Check.True(renderer.probeAnchor == null, "no anchor");

        // No reflection probe exists: the list is emptied.
        List<ReflectionProbeBlendInfo> probes = new List<ReflectionProbeBlendInfo>();
        probes.Add(new ReflectionProbeBlendInfo());
        probes.Add(new ReflectionProbeBlendInfo());
        renderer.GetClosestReflectionProbes(probes);
        Check.Equal(0, probes.Count, "no probes found");
        // A probe around the renderer: the list holds it alone, with the whole weight (usage Simple).
        ReflectionProbe probe = new GameObject("RendererChecksProbe").AddComponent<ReflectionProbe>();
        probe.transform.position = renderer.transform.position;
        probe.size = renderer.bounds.size + new Vector3(1000f, 1000f, 1000f);
        Check.True(probe.bounds.Contains(renderer.transform.position), "the probe's box holds the renderer");
        renderer.GetClosestReflectionProbes(probes);
        Check.Equal(1, probes.Count, "the probe around the renderer");
        Check.True(probes.Count == 1 && probes[0].probe == probe, "the record names the probe");
        Check.True(probes.Count == 1 && probes[0].weight == 1f, "the probe has the whole weight");
        Object.DestroyImmediate(probe.gameObject);
        renderer.GetClosestReflectionProbes(probes);
        Check.Equal(0, probes.Count, "a destroyed probe is no longer found");
        // Without a GI runtime the hook does nothing, for a renderer or for null.
        renderer.UpdateGIMaterials();
        PrivateCalls.Call(typeof(RendererExtensions), "UpdateGIMaterialsForRenderer", (object)null);
    }

    static void CheckMeshes(MeshRenderer scene, MeshRenderer renderer)
    {
        MeshFilter sceneFilter = scene.GetComponent<MeshFilter>();
        Check.True(sceneFilter != null && sceneFilter.sharedMesh != null, "the scene renderer's filter has a mesh");
        Mesh shared = sceneFilter.sharedMesh;

        MeshFilter filter = renderer.gameObject.AddComponent<MeshFilter>();
        Check.Equal(null, filter.sharedMesh, "a new filter has no mesh");
        filter.sharedMesh = shared;
        Check.Equal(shared, filter.sharedMesh, "the shared mesh");
        Mesh own = filter.mesh;
        Check.True(own != null && own != shared, "the filter's own copy");
        Check.Equal(own, filter.sharedMesh, "the copy replaced the shared mesh");
        Check.Equal(own, filter.mesh, "asked again, the same copy");
        filter.mesh = shared;
        Check.Equal(shared, filter.sharedMesh, "set_mesh stores the mesh");
        filter.sharedMesh = null;
        Check.Equal(null, filter.sharedMesh, "no mesh");

        Check.Equal(null, renderer.additionalVertexStreams, "no extra streams");
        renderer.additionalVertexStreams = shared;
        Check.Equal(shared, renderer.additionalVertexStreams, "the extra streams mesh");
        renderer.additionalVertexStreams = null;
        Check.Equal(null, renderer.additionalVertexStreams, "no extra streams again");

        Bounds bounds = scene.bounds;
        Check.True(bounds.extents != Vector3.zero, "the scene renderer's world bounds: " + bounds);
    }

    static void PrivateInstanceCall(object target, string name, params object[] arguments)
    {
        System.Reflection.MethodInfo method = target.GetType().GetMethod(name,
            System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic);
        if (method == null)
            throw new CheckFailure(target.GetType().FullName + " declares no instance method " + name);
        method.Invoke(target, arguments);
    }

    /// How often the action logged a message starting with `text`.
    static int CountLogged(string text, Action action)
    {
        int count = 0;
        Application.LogCallback listener = (condition, stackTrace, type) => {
            if (condition.StartsWith(text))
                ++count;
        };
        Application.logMessageReceived += listener;
        try
        {
            action();
        }
        finally
        {
            Application.logMessageReceived -= listener;
        }
        return count;
    }
}
