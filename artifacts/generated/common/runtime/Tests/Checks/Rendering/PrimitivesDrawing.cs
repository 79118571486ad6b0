// Primitives: every GameObject.CreatePrimitive shape comes with the built-in mesh of its kind and
// the default material, and draws. Each is made alone on a layer of its own, 4 units in front of a
// disabled camera (field of view 60) far from the sample scene, and rendered into a 32 x 32 render
// texture read back with ReadPixels: the centre pixel shows the shape lit as a material of the same
// colour on the sample's lit shader lights it (the default material's shader is lit: the scene's
// Sun reaches the shape), not the background, and the corner pixel the background (every shape but
// the 10 x 10 plane, which fills the view). The meshes' sizes are checked against
// their definitions: the cube's 24 vertices and 36 indices, the plane's 121 and 600, the quad's 4
// and 6, the sphere's radius 0.5, the capsule and cylinder 2 high and 1 across.
using System;
using System.Collections;
using QueltEngine;
using Object = QueltEngine.Object;

public class PrimitivesDrawing : DrawingCheck
{
    public override string Name { get { return "Primitives"; } }

    const int Side = 32;
    const int kPrimitiveLayer = 10;
    static readonly Vector3 kEye = new Vector3(1000f, 0f, 0f);
    static readonly Color32 kBackground = new Color32(51, 51, 51, 255);

    struct Expected
    {
        public PrimitiveType type;
        public string name;
        /// -1: not fixed by the definition.
        public int vertices, indices;
        public Vector3 extents;
        public bool fillsView;
        /// The player builds this shape's collider class (sphere, capsule, box and mesh colliders).
        public bool collider;

        public Expected(PrimitiveType type, string name, int vertices, int indices, Vector3 extents, bool fillsView, bool collider)
        {
            this.collider = collider;
            this.type = type;
            this.name = name;
            this.vertices = vertices;
            this.indices = indices;
            this.extents = extents;
            this.fillsView = fillsView;
        }
    }

    static readonly Expected[] kShapes = {
        new Expected(PrimitiveType.Sphere, "Sphere", -1, -1, new Vector3(0.5f, 0.5f, 0.5f), false, true),
        new Expected(PrimitiveType.Capsule, "Capsule", -1, -1, new Vector3(0.5f, 1f, 0.5f), false, true),
        new Expected(PrimitiveType.Cylinder, "Cylinder", -1, -1, new Vector3(0.5f, 1f, 0.5f), false, true),
        new Expected(PrimitiveType.Cube, "Cube", 24, 36, new Vector3(0.5f, 0.5f, 0.5f), false, true),
        new Expected(PrimitiveType.Plane, "Plane", 121, 600, new Vector3(5f, 0f, 5f), true, true),
        new Expected(PrimitiveType.Quad, "Quad", 4, 6, new Vector3(0.5f, 0.5f, 0f), false, true),
    };

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        RenderTexture target = new RenderTexture(Side, Side, 24);
        GameObject eye = new GameObject("Primitives camera");
        eye.transform.position = kEye;
        Camera camera = eye.AddComponent<Camera>();
        camera.enabled = false;
        camera.fieldOfView = 60f;
        camera.nearClipPlane = 0.3f;
        camera.farClipPlane = 20f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = kBackground;
        camera.cullingMask = 1 << kPrimitiveLayer;
        camera.targetTexture = target;
        Texture2D read = new Texture2D(Side, Side, TextureFormat.RGBA32, false);
        Shader standard = Shader.Find("Standard");
        Material lit = new Material(Shader.Find("Sample/Lit"));
        try
        {
            Check.True(standard != null, "Shader.Find(\"Standard\") answers the default material's shader");
            foreach (Expected shape in kShapes)
            {
                GameObject made = GameObject.CreatePrimitive(shape.type);
                try
                {
                    CheckShape(shape, made, standard);
                    made.layer = kPrimitiveLayer;
                    made.transform.position = kEye + new Vector3(0f, 0f, 4f);
                    // The plane lies in x and z: turned up to face the camera.
                    if (shape.type == PrimitiveType.Plane)
                        made.transform.rotation = Quaternion.Euler(-90f, 0f, 0f);
                    Renderer renderer = made.GetComponent<Renderer>();
                    Material standardMaterial = renderer.sharedMaterial;
                    lit.color = standardMaterial.color;
                    renderer.sharedMaterial = lit;
                    Color32 expected = Render(camera, target, read)[(Side / 2) * Side + Side / 2];
                    renderer.sharedMaterial = standardMaterial;
                    Color32[] drawn = Render(camera, target, read);
                    Color32 centre = drawn[(Side / 2) * Side + Side / 2];
                    if (!Close(expected, centre) || Close(kBackground, centre))
                        throw new CheckFailure(shape.name + ": the centre pixel " + centre + ", on the sample's lit shader " + expected
                            + " (the corner " + drawn[0] + ")");
                    Color32 corner = drawn[0];
                    if (!shape.fillsView && !Close(kBackground, corner))
                        throw new CheckFailure(shape.name + ": the corner pixel " + corner + ", the background " + kBackground);
                }
                finally
                {
                    Object.DestroyImmediate(made);
                }
            }
        }
        finally
        {
            Object.Destroy(eye);
            Object.Destroy(read);
            Object.Destroy(lit);
            target.Release();
        }
        yield return null;
    }

    static Color32[] Render(Camera camera, RenderTexture target, Texture2D read)
    {
        camera.Render();
        RenderTexture.active = target;
        read.ReadPixels(new Rect(0f, 0f, Side, Side), 0, 0, false);
        RenderTexture.active = null;
        return read.GetPixels32();
    }

    static void CheckShape(Expected shape, GameObject made, Shader standard)
    {
        Check.True(made != null, shape.name + ": made");
        Check.Equal(shape.name, made.name, "the primitive's name");
        // A transform, a filter, a renderer, and a collider where the player builds its class: a
        // shape whose collider class is not built yet goes without one.
        Check.Equal(shape.collider ? 4 : 3, made.GetComponents<Component>().Length, shape.name + ": its components");
        Mesh mesh = made.GetComponent<MeshFilter>().sharedMesh;
        Check.True(mesh != null, shape.name + ": the filter holds the built-in mesh");
        Material material = made.GetComponent<Renderer>().sharedMaterial;
        Check.True(material != null, shape.name + ": the renderer holds the default material");
        Check.True(material.shader == standard, shape.name + ": the default material is on \"Standard\"");
        int vertexCount = mesh.vertexCount;
        if (shape.vertices >= 0)
            Check.Equal(shape.vertices, vertexCount, shape.name + ": vertices");
        if (shape.indices >= 0)
            Check.Equal(shape.indices, mesh.triangles.Length, shape.name + ": indices");
        Check.Equal(vertexCount, mesh.normals.Length, shape.name + ": normals");
        Check.Equal(vertexCount, mesh.tangents.Length, shape.name + ": tangents");
        Check.Equal(vertexCount, mesh.uv.Length, shape.name + ": uvs");
        Bounds bounds = mesh.bounds;
        if ((bounds.center - Vector3.zero).magnitude > 1e-4f || (bounds.extents - shape.extents).magnitude > 1e-4f)
            throw new CheckFailure(shape.name + ": bounds " + bounds.center + " " + bounds.extents + ", expected extents " + shape.extents);
        if (shape.type == PrimitiveType.Sphere)
            foreach (Vector3 vertex in mesh.vertices)
                if (Math.Abs(vertex.magnitude - 0.5f) > 1e-4f)
                    throw new CheckFailure("Sphere: a vertex " + vertex + " off the radius 0.5");
    }

    static bool Close(Color32 expected, Color32 actual)
    {
        return Math.Abs(expected.r - actual.r) <= 1 && Math.Abs(expected.g - actual.g) <= 1 && Math.Abs(expected.b - actual.b) <= 1;
    }
}
