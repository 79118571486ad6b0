// The UI module in the player: a canvas, canvas renderers and a group made at run time, filled
// with a mesh, a colour and the default material; the will-render event; the nested canvas's root
// and camera; the fixed answers (isMask, the shared text material); the vertex-stream conversions;
// and the refusals the engine adds (null lists, indices outside the streams, negative counts,
// destroyed objects).
using System;
using System.Collections.Generic;
using QueltEngine;
using Object = QueltEngine.Object;

public class UIChecks : CheckGroup
{
    public override string Name { get { return "UI"; } }

    static Mesh Quad()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new[] { new Vector3(0, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 1, 0), new Vector3(1, 0, 0) };
        mesh.triangles = new[] { 0, 1, 2, 2, 3, 0 };
        return mesh;
    }

    public override void Run()
    {
        GameObject cameraObject = new GameObject("ui camera");
        Camera camera = cameraObject.AddComponent<Camera>();
        GameObject root = new GameObject("ui root", typeof(RectTransform));
        Canvas canvas = root.AddComponent<Canvas>();
        Mesh mesh = Quad();
        try
        {
            RunCanvas(canvas, camera, mesh);
            RunStreams();
        }
        finally
        {
            Object.DestroyImmediate(root);
            Object.DestroyImmediate(cameraObject);
            Object.DestroyImmediate(mesh);
        }
    }

    static void RunCanvas(Canvas canvas, Camera camera, Mesh mesh)
    {
        canvas.renderMode = RenderMode.ScreenSpaceOverlay;
        Check.Equal(RenderMode.ScreenSpaceOverlay, canvas.renderMode, "the render mode");
        Check.True(canvas.isRootCanvas && canvas.rootCanvas == canvas, "a root canvas");
        Check.True(canvas.renderOrder >= 0, "the canvas is listed");

        GameObject child = new GameObject("ui image", typeof(RectTransform));
        child.transform.SetParent(canvas.transform, false);
        CanvasRenderer renderer = child.AddComponent<CanvasRenderer>();
        CanvasGroup group = child.AddComponent<CanvasGroup>();
        group.alpha = 1.5f;
        Check.Equal(1f, group.alpha, "the group's alpha is clamped");
        renderer.SetMesh(mesh);
        renderer.SetColor(Color.red);
        Check.Equal(Color.red, renderer.GetColor(), "the colour");
        Material material = Canvas.GetDefaultCanvasMaterial();
        Check.True(material != null, "the default material");
        Check.True(Canvas.GetDefaultCanvasTextMaterial() == material, "the text material is the canvas material");
        renderer.materialCount = -3;
        Check.Equal(0, renderer.materialCount, "a negative count is 0");
        renderer.SetMaterial(material, null);
        Check.Equal(1, renderer.materialCount, "one material");
        Check.True(renderer.GetMaterial() == material, "the material set");
        renderer.isMask = true;
        Check.True(!renderer.isMask, "isMask stays false");
        Check.Equal(-1, renderer.relativeDepth, "no depth before the canvas batches");

        int calls = 0;
        Canvas.WillRenderCanvases counter = () => calls++;
        Canvas.willRenderCanvases += counter;
        try
        {
            Canvas.ForceUpdateCanvases();
            Check.Equal(1, calls, "one will-render event per update");
        }
        finally
        {
            Canvas.willRenderCanvases -= counter;
        }

        GameObject nestedObject = new GameObject("ui nested", typeof(RectTransform));
        nestedObject.transform.SetParent(canvas.transform, false);
        Canvas nested = nestedObject.AddComponent<Canvas>();
        canvas.renderMode = RenderMode.ScreenSpaceCamera;
        canvas.worldCamera = camera;
        Check.True(!nested.isRootCanvas, "the child canvas is nested");
        Check.True(nested.rootCanvas == canvas, "its root");
        Check.True(nested.worldCamera == camera, "a nested canvas reports its root's camera");
        canvas.normalizedSortingGridSize = 0.75f;
        Check.Equal(0, canvas.sortingGridNormalizedSize, "the integer grid size truncates");

        Object.DestroyImmediate(child);
        Check.Throws<NullReferenceException>(() => renderer.GetAlpha(), null, "a destroyed renderer");
    }

    static void RunStreams()
    {
        List<Vector3> positions = new List<Vector3> { new Vector3(0, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 1, 0), new Vector3(1, 0, 0) };
        List<Color32> colors = new List<Color32>();
        List<Vector2> uv = new List<Vector2>();
        List<Vector3> normals = new List<Vector3>();
        List<Vector4> tangents = new List<Vector4>();
        for (int i = 0; i < 4; i++)
        {
            colors.Add(new Color32(255, 255, 255, 255));
            uv.Add(new Vector2(i, 0));
            normals.Add(new Vector3(0, 0, -1));
            tangents.Add(new Vector4(1, 0, 0, -1));
        }
        List<int> indices = new List<int> { 0, 1, 2, 2, 3, 0 };
        List<UIVertex> vertices = new List<UIVertex>();
        CanvasRenderer.CreateUIVertexStream(vertices, positions, colors, uv, uv, normals, tangents, indices);
        Check.Equal(6, vertices.Count, "one vertex per index");
        Check.Equal(new Vector3(1, 1, 0), vertices[3].position, "the shared vertex duplicated");

        List<UIVertex> three = new List<UIVertex> { vertices[0], vertices[1], vertices[2] };
        List<int> split = new List<int>();
        CanvasRenderer.SplitUIVertexStreams(three, new List<Vector3>(), new List<Color32>(), new List<Vector2>(), new List<Vector2>(),
            new List<Vector3>(), new List<Vector4>(), split);
        Check.Equal(3, split.Count, "three indices");
        Check.True(split[0] == 0 && split[1] == 1 && split[2] == 2, "the indices count up");

        Check.Throws<ArgumentNullException>(
            () => CanvasRenderer.CreateUIVertexStream(vertices, null, colors, uv, uv, normals, tangents, indices), null,
            "a null stream");
        List<int> outside = new List<int> { 0, 1, 4 };
        Check.Throws<ArgumentOutOfRangeException>(
            () => CanvasRenderer.CreateUIVertexStream(vertices, positions, colors, uv, uv, normals, tangents, outside), null,
            "an index past the streams");
        Check.Equal(6, vertices.Count, "a refused conversion writes nothing");
    }
}
