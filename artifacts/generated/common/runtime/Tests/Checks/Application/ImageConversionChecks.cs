// ImageConversion: a null texture, or one without native object, raises NullReferenceException
// from every call before any bytes are read or written.
using System;
using System.Runtime.Serialization;
using QueltEngine;

public class ImageConversionChecks : CheckGroup
{
    public override string Name { get { return "ImageConversion"; } }

    public override void Run()
    {
        Texture2D detached = (Texture2D)FormatterServices.GetUninitializedObject(typeof(Texture2D));
        foreach (Texture2D texture in new Texture2D[] { null, detached })
        {
            string which = texture == null ? "a null texture" : "a texture without native object";
            Check.Throws<NullReferenceException>(() => { ImageConversion.EncodeToPNG(texture); }, "", "EncodeToPNG of " + which);
            Check.Throws<NullReferenceException>(() => { ImageConversion.EncodeToJPG(texture, 75); }, "", "EncodeToJPG of " + which);
            Check.Throws<NullReferenceException>(() => { ImageConversion.EncodeToEXR(texture, 0); }, "", "EncodeToEXR of " + which);
            Check.Throws<NullReferenceException>(() => { ImageConversion.LoadImage(texture, new byte[] { 0x89 }, false); }, "",
                "LoadImage into " + which);
            Check.Throws<NullReferenceException>(() => { ImageConversion.LoadImage(texture, null, false); }, "",
                "LoadImage of no bytes into " + which);
        }
    }
}
