// MaterialPropertyBlock: a new block is empty, a set value makes it not and Clear empties it again;
// absent values read 0, zeros, the identity and null; a colour reads back unchanged as a vector;
// a block without its native sheet raises "GetRef".
using System;
using System.Collections.Generic;
using System.Runtime.Serialization;
using QueltEngine;

public class PropertyBlockChecks : GraphicsCheckGroup
{
    public override string Name { get { return "PropertyBlock"; } }

    public override void Run()
    {
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        Check.True(block.isEmpty, "a new block is empty");
        block.SetFloat("_PropertyBlockChecksFloat", 2.5f);
        Check.True(!block.isEmpty, "a block after SetFloat");
        Check.Equal(2.5f, block.GetFloat("_PropertyBlockChecksFloat"), "the float read back");
        block.Clear();
        Check.True(block.isEmpty, "a block after Clear");

        Check.Equal(0f, block.GetFloat("_PropertyBlockChecksAbsent"), "an absent float");
        Check.Equal(new Vector4(0f, 0f, 0f, 0f), block.GetVector("_PropertyBlockChecksAbsent"), "an absent vector");
        Check.Equal(Matrix4x4.identity, block.GetMatrix("_PropertyBlockChecksAbsent"), "an absent matrix");
        Check.True(block.GetTexture("_PropertyBlockChecksAbsent") == null, "an absent texture");
        Check.True(block.GetVectorArray("_PropertyBlockChecksAbsent") == null, "an absent vector array");
        List<float> listed = new List<float> { 9f, 9f };
        block.GetFloatArray(Shader.PropertyToID("_PropertyBlockChecksAbsent"), listed);
        Check.Equal(0, listed.Count, "an absent array fills the list with nothing");

        block.SetColor("_PropertyBlockChecksColor", new Color(0.5f, 0.25f, 1f, 0.75f));
        Check.Equal(new Vector4(0.5f, 0.25f, 1f, 0.75f), block.GetVector("_PropertyBlockChecksColor"), "a colour read as a vector");

        int arrayName = Shader.PropertyToID("_PropertyBlockChecksArray");
        block.SetVectorArray(arrayName, new List<Vector4> { new Vector4(1f, 2f, 3f, 4f), new Vector4(5f, 6f, 7f, 8f) });
        List<Vector4> vectors = new List<Vector4>();
        block.GetVectorArray(arrayName, vectors);
        Check.True(vectors.Count == 2 && vectors[1] == new Vector4(5f, 6f, 7f, 8f), "a vector array through lists");
        Check.Throws<ArgumentNullException>(() => block.GetVectorArray(arrayName, (List<Vector4>)null), null, "filling a null list");

        MaterialPropertyBlock detached = (MaterialPropertyBlock)FormatterServices.GetUninitializedObject(typeof(MaterialPropertyBlock));
        Check.Throws<NullReferenceException>(() => detached.SetFloat("_PropertyBlockChecksFloat", 1f), "GetRef", "SetFloat without a sheet");
        Check.Throws<NullReferenceException>(() => detached.GetFloatArray("_PropertyBlockChecksArray"), "GetRef",
            "an array getter without a sheet");
        Check.Throws<NullReferenceException>(() => { bool empty = detached.isEmpty; }, "GetRef", "isEmpty without a sheet");
    }
}
