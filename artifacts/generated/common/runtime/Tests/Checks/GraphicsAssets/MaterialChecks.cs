// Materials in the player: values by name ID (ints through floats and back, vectors stored as
// colours, texture scale and offset kept apart), the clamped blend, keywords, the array getters of
// a missing property, the refused passes with their message, the reported null copy source, the
// string constructor's error material, and a destroyed material's empty NullReferenceException.
using System;
using System.Collections.Generic;
using QueltEngine;
using Object = QueltEngine.Object;

public class MaterialChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Material"; } }

    // The interned ID of a property name (the shader family's call).
    static int MaterialCheckID(string name)
    {
        return (int)PrivateCalls.Call(typeof(Shader), "PropertyToID", name);
    }

    // The engine's error and warning texts logged while `action` runs.
    static List<string> MaterialCheckLogged(Action action)
    {
        List<string> logged = new List<string>();
        Application.LogCallback listener = (condition, stackTrace, type) => {
            if (type == LogType.Error || type == LogType.Warning)
                logged.Add(condition);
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
        return logged;
    }

    public override void Run()
    {
        Material material = null;
        List<string> created = MaterialCheckLogged(() => { material = new Material("x"); });
        Check.True(created.Contains("Trying to create a material from string - this is no longer supported."),
            "the string constructor's error: " + string.Join(" | ", created.ToArray()));
        Check.True(material != null && material.shader != null, "the string constructor makes a usable material on the error shader");

        material.name = "MaterialChecks";
        CheckValues(material);
        CheckLerp(material);
        CheckKeywords(material);
        CheckArrays(material);
        CheckPasses(material);

        List<string> copied = MaterialCheckLogged(() => material.CopyPropertiesFromMaterial(null));
        Check.True(copied.Contains("Trying to copy properties from null material."),
            "a null copy source is reported: " + string.Join(" | ", copied.ToArray()));

        Material destroyed = new Material(material);
        Object.DestroyImmediate(destroyed);
        Check.Throws<NullReferenceException>(() => destroyed.SetFloat(MaterialCheckID("_CheckFloat"), 1f), "", "SetFloat on a destroyed material");
        Check.Throws<NullReferenceException>(() => { int count = destroyed.passCount; }, "", "passCount of a destroyed material");
        Check.Throws<ArgumentNullException>(() => material.GetFloatArray(MaterialCheckID("_CheckArray"), (List<float>)null), null,
            "a null list to fill");
        Check.Throws<ArgumentNullException>(() => destroyed.GetFloatArray(MaterialCheckID("_CheckArray"), (List<float>)null), null,
            "the null list is reported before the destroyed material");
        // Copying from null is reported even without a target.
        MaterialCheckLogged(() => destroyed.CopyPropertiesFromMaterial(null));
        Object.DestroyImmediate(material);
    }

    static void CheckValues(Material material)
    {
        int floatID = MaterialCheckID("_CheckFloat");
        material.SetInt(floatID, 3);
        Check.Equal(3.0f, material.GetFloat(floatID), "SetInt(3) reads 3.0 as a float");
        material.SetFloat(floatID, -2.7f);
        Check.Equal(-2, material.GetInt(floatID), "GetInt truncates -2.7 toward zero");

        int vectorID = MaterialCheckID("_CheckVector");
        int colorID = MaterialCheckID("_CheckColor");
        material.SetVector(vectorID, new Vector4(0.25f, 0.5f, 0.75f, 1f));
        material.SetColor(colorID, new Color(0.25f, 0.5f, 0.75f, 1f));
        Vector4 vector = material.GetVector(vectorID);
        Vector4 colorAsVector = material.GetVector(colorID);
        Check.True(vector == colorAsVector, "a vector and a colour of the same values store the same: " + vector + " " + colorAsVector);
        Color color = material.GetColor(vectorID);
        Check.True(color.r == vector.x && color.a == vector.w, "a vector reads back as that colour: " + color);

        int textureID = MaterialCheckID("_CheckTex");
        material.SetTexture(textureID, null);
        Check.True(material.GetTexture(textureID) == null, "no texture set reads null");
        material.SetTextureScale(textureID, new Vector2(2f, 3f));
        material.SetTextureOffset(textureID, new Vector2(0.5f, 0.25f));
        Check.True(material.GetTextureScale(textureID) == new Vector2(2f, 3f), "the offset keeps the scale: " + material.GetTextureScale(textureID));
        material.SetTextureScale(textureID, new Vector2(4f, 5f));
        Check.True(material.GetTextureOffset(textureID) == new Vector2(0.5f, 0.25f), "the scale keeps the offset: " + material.GetTextureOffset(textureID));
        Check.True(material.HasProperty(floatID) && !material.HasProperty(MaterialCheckID("_CheckNeverSet")), "HasProperty");
    }

    static void CheckLerp(Material material)
    {
        int id = MaterialCheckID("_CheckBlend");
        Material from = new Material(material);
        Material to = new Material(material);
        from.SetFloat(id, 2f);
        to.SetFloat(id, 6f);
        float[] expected = { 6f, 6f, 2f, 2f, 4f };
        float[] factors = { 2f, 1f, -1f, 0f, 0.5f };
        for (int i = 0; i < factors.Length; ++i)
        {
            Material target = new Material(from);
            target.Lerp(from, to, factors[i]);
            Check.Equal(expected[i], target.GetFloat(id), "Lerp with t = " + factors[i]);
            Object.DestroyImmediate(target);
        }
        Check.Throws<NullReferenceException>(() => material.Lerp(null, to, 0.5f), "", "Lerp from null");
        Object.DestroyImmediate(from);
        Object.DestroyImmediate(to);
    }

    static void CheckKeywords(Material material)
    {
        Check.True(!material.IsKeywordEnabled("CHECK_KEYWORD"), "a keyword never enabled");
        material.EnableKeyword("CHECK_KEYWORD");
        Check.True(material.IsKeywordEnabled("CHECK_KEYWORD"), "enabled after EnableKeyword");
        Check.True(Array.IndexOf(material.shaderKeywords, "CHECK_KEYWORD") >= 0, "listed among the keywords");
        material.DisableKeyword("CHECK_KEYWORD");
        Check.True(!material.IsKeywordEnabled("CHECK_KEYWORD"), "disabled after DisableKeyword");
        material.shaderKeywords = new string[] { "CHECK_B", "CHECK_A" };
        Check.True(material.IsKeywordEnabled("CHECK_A") && material.IsKeywordEnabled("CHECK_B"), "keywords set as an array");
        material.shaderKeywords = null;
        Check.Equal(0, material.shaderKeywords.Length, "a null keyword array clears them");
    }

    static void CheckArrays(Material material)
    {
        int missingID = MaterialCheckID("_CheckMissingArray");
        Check.True(material.GetFloatArray(missingID) == null, "the float array of a missing property is null");
        Check.True(material.GetMatrixArray(missingID) == null, "the matrix array of a missing property is null");
        List<float> list = new List<float> { 1f, 2f };
        material.GetFloatArray(missingID, list);
        Check.Equal(0, list.Count, "the list of a missing property is left empty");

        int arrayID = MaterialCheckID("_CheckArray");
        material.SetFloatArray(arrayID, new float[] { 1f, 2f, 3f });
        float[] stored = material.GetFloatArray(arrayID);
        Check.True(stored != null && stored.Length == 3 && stored[2] == 3f, "the stored float array comes back");
        material.GetFloatArray(arrayID, list);
        Check.True(list.Count == 3 && list[1] == 2f, "the list holds the stored array");
        material.SetVectorArray(MaterialCheckID("_CheckVectors"), new List<Vector4> { new Vector4(1f, 2f, 3f, 4f) });
        Vector4[] vectors = material.GetVectorArray(MaterialCheckID("_CheckVectors"));
        Check.True(vectors != null && vectors.Length == 1 && vectors[0].w == 4f, "a vector array set from a list");
    }

    static void CheckPasses(Material material)
    {
        int count = material.passCount;
        Check.True(count > 0, "the error shader has a pass");
        foreach (int pass in new int[] { -1, count })
        {
            bool applied = true;
            List<string> logged = MaterialCheckLogged(() => { applied = material.SetPass(pass); });
            Check.True(!applied, "SetPass(" + pass + ") is refused");
            string message = "Trying to access pass " + pass + ", but material '" + material.name + "' subshader (0) has only " + count
                + " valid passes.";
            Check.True(logged.Contains(message), "SetPass(" + pass + ") logs: " + string.Join(" | ", logged.ToArray()));
        }
    }
}
