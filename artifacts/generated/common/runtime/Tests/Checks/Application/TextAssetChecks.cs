// TextAsset: a script-made asset is an empty engine object, and one without native object raises
// NullReferenceException from its getters.
using System;
using System.Runtime.Serialization;
using QueltEngine;

public class TextAssetChecks : CheckGroup
{
    public override string Name { get { return "TextAsset"; } }

    public override void Run()
    {
        TextAsset asset = new TextAsset();
        Check.Equal("", asset.text, "a new text asset has no text");
        Check.Equal(0, asset.bytes.Length, "a new text asset has no bytes");
        Check.True(asset.GetInstanceID() != 0, "a new text asset is an engine object");

        TextAsset detached = (TextAsset)FormatterServices.GetUninitializedObject(typeof(TextAsset));
        Check.Throws<NullReferenceException>(() => { string text = detached.text; }, "", "text without native object");
        Check.Throws<NullReferenceException>(() => { byte[] bytes = detached.bytes; }, "", "bytes without native object");
    }
}
