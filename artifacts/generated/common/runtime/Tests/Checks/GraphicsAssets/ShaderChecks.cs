// Shader: the global property values (ints truncate toward zero, a colour reads back as the same
// vector, never-set values read 0), global keywords, the global maximum LOD, the null-name answers
// of the id lookups, and a variant collection's counts and Clear.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class ShaderChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Shader"; } }

    public override void Run()
    {
        int truncated = Shader.PropertyToID("_ShaderChecksTruncated");
        Shader.SetGlobalFloat(truncated, 7.9f);
        Check.Equal(7, Shader.GetGlobalInt(truncated), "GetGlobalInt of 7.9");
        Shader.SetGlobalFloat(truncated, -7.9f);
        Check.Equal(-7, Shader.GetGlobalInt(truncated), "GetGlobalInt of -7.9");
        Shader.SetGlobalInt("_ShaderChecksInt", 7);
        Check.Equal(7f, Shader.GetGlobalFloat("_ShaderChecksInt"), "GetGlobalFloat after SetGlobalInt(7)");
        Check.Equal(0f, Shader.GetGlobalFloat("_ShaderChecksNeverSet"), "a never-set global float");
        Check.Equal(new Vector4(0f, 0f, 0f, 0f), Shader.GetGlobalVector("_ShaderChecksNeverSet"), "a never-set global vector");

        Shader.SetGlobalColor("_ShaderChecksColor", new Color(0.25f, 0.5f, 0.75f, 0.125f));
        Check.Equal(new Vector4(0.25f, 0.5f, 0.75f, 0.125f), Shader.GetGlobalVector("_ShaderChecksColor"),
            "a global colour read back as a vector");

        Shader.SetGlobalFloatArray(Shader.PropertyToID("_ShaderChecksArray"), new float[] { 1f, 2f, 3f });
        float[] stored = Shader.GetGlobalFloatArray("_ShaderChecksArray");
        Check.True(stored != null && stored.Length == 3 && stored[2] == 3f, "a global float array reads back");
        Check.True(Shader.GetGlobalFloatArray("_ShaderChecksNoArray") == null, "a missing global array is null");
        Check.Throws<ArgumentNullException>(
            () => PrivateCalls.Call(typeof(Shader), "GetGlobalFloatArrayImplList", Shader.PropertyToID("_ShaderChecksArray"), null),
            null, "filling a null list");

        Check.True(!Shader.IsKeywordEnabled("QUELT_SHADER_CHECKS_NEVER"), "a keyword never mentioned is off");
        Shader.EnableKeyword("QUELT_SHADER_CHECKS_ON");
        Check.True(Shader.IsKeywordEnabled("QUELT_SHADER_CHECKS_ON"), "a keyword after EnableKeyword");
        Shader.DisableKeyword("QUELT_SHADER_CHECKS_ON");
        Check.True(!Shader.IsKeywordEnabled("QUELT_SHADER_CHECKS_ON"), "a keyword after DisableKeyword");

        int lod = Shader.globalMaximumLOD;
        Shader.globalMaximumLOD = lod;
        Check.Equal(lod, Shader.globalMaximumLOD, "the global maximum LOD set to itself");
        Shader.globalMaximumLOD = 300;
        Check.Equal(300, Shader.globalMaximumLOD, "the global maximum LOD set to 300");
        Shader.globalMaximumLOD = lod;

        Check.Equal(-1, Shader.PropertyToID(null), "PropertyToID(null)");
        Check.Equal(0, (int)PrivateCalls.Call(typeof(Shader), "TagToID", new object[] { null }), "TagToID(null)");
        Check.True(Shader.Find("Quelt/No Such Shader") == null, "Find of an unknown name");

        ShaderVariantCollection collection = new ShaderVariantCollection();
        Check.Equal(0, collection.shaderCount, "a new collection's shader count");
        Check.True(!collection.Add(new ShaderVariantCollection.ShaderVariant(null, 0, "A")), "adding a variant of no shader");
        Check.Equal(0, collection.shaderCount, "a refused variant adds no shader");
        collection.Clear();
        Check.Equal(0, collection.shaderCount, "shaderCount after Clear");
        Check.Equal(0, collection.variantCount, "variantCount after Clear");
        Check.True(!collection.isWarmedUp, "isWarmedUp after Clear");
        Object.DestroyImmediate(collection);
        Check.Throws<NullReferenceException>(() => { int count = collection.shaderCount; }, null, "a destroyed collection's shaderCount");
    }
}
