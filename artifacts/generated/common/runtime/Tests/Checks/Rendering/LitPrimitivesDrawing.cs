// The sample scene built again from primitives, as a game script builds a level: each of its drawn
// meshes (the 10 x 10 Ground plane, the Player's and the Lantern's boxes) is hidden, and a
// GameObject.CreatePrimitive shape of its kind takes its place under the same node, scaled to its
// size, on the default material with the original material's colour and texture. The scene's Sun
// (shadowed) and Lamp light them. The capture it leaves ("LitPrimitives.png") is compared with the
// harness's lit reference of the sample scene, whose shadows are ray tests: the default material's
// shader must light and shadow like the sample's lit one. The scene's meshes come back afterwards.
using System.Collections;
using System.Collections.Generic;
using QueltEngine;
using Object = QueltEngine.Object;

public class LitPrimitivesDrawing : DrawingCheck
{
    public override string Name { get { return "LitPrimitives"; } }

    static readonly string[] kDrawnNodes = { "Ground", "Player", "Lantern" };
    // The built-in plane's side; the built-in cube's is 1.
    const float kPlaneSide = 10f;

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        Shader standard = Shader.Find("Standard");
        Check.True(standard != null, "Shader.Find(\"Standard\") answers the default material's shader");
        List<Renderer> hidden = new List<Renderer>();
        List<GameObject> made = new List<GameObject>();
        try
        {
            foreach (string node in kDrawnNodes)
            {
                GameObject original = GameObject.Find(node);
                Check.True(original != null, "the sample scene's " + node);
                Renderer renderer = original.GetComponent<Renderer>();
                Mesh mesh = original.GetComponent<MeshFilter>().sharedMesh;
                Vector3 size = mesh.bounds.size;
                bool plane = size.y == 0f;
                GameObject shape = GameObject.CreatePrimitive(plane ? PrimitiveType.Plane : PrimitiveType.Cube);
                made.Add(shape);
                shape.transform.SetParent(original.transform, false);
                shape.transform.localPosition = mesh.bounds.center;
                float scale = plane ? size.x / kPlaneSide : size.x;
                shape.transform.localScale = new Vector3(scale, plane ? 1f : scale, scale);
                Material material = shape.GetComponent<Renderer>().material;
                Check.True(material.shader == standard, node + ": the primitive's material is on \"Standard\"");
                material.color = renderer.sharedMaterial.color;
                material.mainTexture = renderer.sharedMaterial.mainTexture;
                renderer.enabled = false;
                hidden.Add(renderer);
            }
            // Two frames drawn with the primitives, then the capture at the end of the next.
            yield return null;
            yield return null;
            ScreenCapture.CaptureScreenshot(Name + ".png");
            yield return null;
            yield return null;
        }
        finally
        {
            foreach (GameObject shape in made)
                Object.DestroyImmediate(shape);
            foreach (Renderer renderer in hidden)
                renderer.enabled = true;
        }
    }
}
