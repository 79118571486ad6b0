// Mesh: a mesh built from script, its channels allocated by format and dimension, triangles, the
// logged topology refusal, lists resized only within their backing array, bone weights, the mesh's
// own refusals of blend shape frames and the generated family's missing receiver.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.Serialization;
using QueltEngine;
using Object = QueltEngine.Object;

public class MeshChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Mesh"; } }

    static object CallOn(Mesh mesh, string name, params object[] arguments)
    {
        MethodInfo method = typeof(Mesh).GetMethod(name, BindingFlags.Instance | BindingFlags.NonPublic);
        if (method == null)
            throw new CheckFailure("Mesh declares no instance " + name);
        try
        {
            return method.Invoke(mesh, arguments);
        }
        catch (TargetInvocationException invocation)
        {
            throw invocation.InnerException;
        }
    }

    public override void Run()
    {
        Check.Equal(104, System.Runtime.InteropServices.Marshal.SizeOf(typeof(CombineInstance)), "CombineInstance is 104 bytes");
        Check.Equal(32, System.Runtime.InteropServices.Marshal.SizeOf(typeof(BoneWeight)), "BoneWeight is 32 bytes");

        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 1, 0) };
        mesh.triangles = new int[] { 0, 1, 2, 2, 1, 3 };
        Check.Equal(4, mesh.vertexCount, "four vertices");
        Check.Equal(6, mesh.triangles.Length, "two triangles");
        mesh.colors32 = new Color32[] { new Color32(255, 0, 0, 255), new Color32(0, 255, 0, 255), new Color32(0, 0, 255, 255), new Color32(1, 2, 3, 4) };

        object asFloats = CallOn(mesh, "GetAllocArrayFromChannelImpl", 2, 0, 4);
        object asBytes = CallOn(mesh, "GetAllocArrayFromChannelImpl", 2, 1, 4);
        Check.True(asFloats is Color[], "format 0 allocates Color[]");
        Check.True(asBytes is Color32[], "format 1 allocates Color32[]");
        Check.Equal(new Color(1, 0, 0, 1), ((Color[])asFloats)[0], "the first colour as floats");
        Check.Equal((byte)3, ((Color32[])asBytes)[3].b, "the last colour as bytes");
        Check.True(CallOn(mesh, "GetAllocArrayFromChannelImpl", 3, 0, 3) is Vector3[], "uv of dimension 3 is Vector3[]");
        Check.Equal(null, CallOn(mesh, "GetAllocArrayFromChannelImpl", 3, 0, 5), "dimension 5 gives no array");

        Check.Equal(MeshTopology.Triangles, mesh.GetTopology(0), "the sub-mesh holds triangles");
        Check.Equal((MeshTopology)0, mesh.GetTopology(-1), "GetTopology(-1) answers 0");

        List<Vector3> positions = new List<Vector3>();
        mesh.GetVertices(positions);
        Check.Equal(4, positions.Count, "the list holds the four positions");
        Check.Equal(new Vector3(1, 1, 0), positions[3], "the last position");
        List<int> small = new List<int>(2);
        Check.Throws<ArgumentException>(() => PrivateCalls.Call(typeof(Mesh), "ResizeList", small, 3), null, "ResizeList past its array");
        Check.Equal(0, small.Count, "the refused list keeps its size");
        Check.Throws<ArgumentNullException>(() => PrivateCalls.Call(typeof(Mesh), "ResizeList", null, 0), null, "ResizeList of null");
        List<int> triangles = new List<int>(1);
        mesh.GetTriangles(triangles, 0);
        Check.Equal(6, triangles.Count, "the triangle list grows to its count");
        // Reached by reflection, the list call takes any object: a list of bytes has no room for
        // the indices and is left as it was.
        List<byte> bytes = new List<byte>(3);
        CallOn(mesh, "GetTrianglesNonAllocImpl", bytes, 0);
        Check.Equal(0, bytes.Count, "a list of another element type is left alone");
        // Lists made without their constructor have no backing array: one of their own type is given.
        List<int> bare = (List<int>)FormatterServices.GetUninitializedObject(typeof(List<int>));
        mesh.GetTriangles(bare, 0);
        Check.Equal(6, bare.Count, "a list without a backing array is given one");
        List<string> bareStrings = (List<string>)FormatterServices.GetUninitializedObject(typeof(List<string>));
        CallOn(mesh, "GetTrianglesNonAllocImpl", bareStrings, 0);
        Check.Equal(0, bareStrings.Count, "a list of references without a backing array is left alone");

        BoneWeight weight = new BoneWeight();
        weight.weight0 = 1f;
        weight.boneIndex0 = 2;
        mesh.boneWeights = new BoneWeight[] { weight, weight, weight, weight };
        Check.Equal(4, mesh.boneWeights.Length, "one bone weight per vertex");
        Check.Equal(2, mesh.boneWeights[1].boneIndex0, "the stored bone index");
        List<BoneWeight> listedWeights = new List<BoneWeight>(1);
        mesh.GetBoneWeights(listedWeights);
        Check.Equal(4, listedWeights.Count, "the bone weight list grows to one per vertex");
        Check.Equal(2, listedWeights[3].boneIndex0, "the listed bone index");
        Matrix4x4 pose = new Matrix4x4();
        pose.m00 = 3f;
        mesh.bindposes = new Matrix4x4[] { pose, pose };
        List<Matrix4x4> listedPoses = new List<Matrix4x4>();
        mesh.GetBindposes(listedPoses);
        Check.Equal(2, listedPoses.Count, "the bind pose list holds the stored poses");
        Check.Equal(3f, listedPoses[1].m00, "the listed bind pose");

        mesh.subMeshCount = -1;
        Check.Equal(1, mesh.subMeshCount, "a negative sub-mesh count is refused");

        // The mesh refuses these frames itself, raising past the binding, whatever the name's length.
        Vector3[] deltas = new Vector3[] { Vector3.up, Vector3.up, Vector3.up, Vector3.up };
        foreach (string shape in new string[] { "Smile", new string('w', 600) })
        {
            mesh.ClearBlendShapes();
            mesh.AddBlendShapeFrame(shape, 100f, deltas, null, null);
            mesh.AddBlendShapeFrame("Frown", 100f, deltas, null, null);
            Check.Throws<ArgumentException>(() => mesh.AddBlendShapeFrame(shape, 200f, deltas, null, null),
                "Blend shape name already exists", "an earlier shape's name");
            Check.Throws<ArgumentException>(() => mesh.AddBlendShapeFrame("Frown", 50f, deltas, null, null),
                "Blend shape frame weight must be greather than previous frame weight", "a lighter frame");
            Check.Throws<ArgumentException>(() => mesh.AddBlendShapeFrame(shape + "2", 1f, new Vector3[3], null, null),
                "AddBlendShape() input arrays size must match mesh vertex count", "deltas for fewer vertices");
            Check.Equal(2, mesh.blendShapeCount, "refused frames add no shape");
            Check.Equal(0, mesh.GetBlendShapeIndex(shape), "the first shape's index");
        }
        mesh.ClearBlendShapes();

        Object.DestroyImmediate(mesh);
        Check.Throws<ArgumentNullException>(() => { int count = mesh.vertexCount; }, null, "vertexCount of a destroyed mesh");
        Check.Throws<NullReferenceException>(() => mesh.GetTopology(0), "", "GetTopology of a destroyed mesh");
    }
}
