// The text module as scripts see it on a real device: a dynamic font over an installed family, its
// characters requested into the texture and read back (a missing one leaves the record alone), one
// rebuilt-texture event per request that overflowed the texture, a text generator's population
// with its vertex, character and line lists (a longer list keeps its array), the colour stored as
// 32 bits, the whole-number metrics, a disposed generator, a text mesh's settings, and a GUI text
// with its own material instance.
using System;
using System.Collections.Generic;
using QueltEngine;
using Object = QueltEngine.Object;

public class TextRenderingChecks : GraphicsCheckGroup
{
    public override string Name { get { return "TextRendering"; } }

    public override void Run()
    {
        Font font = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 16);
        try
        {
            RunOnFont(font);
            RunGenerator(font);
            RunTextMesh(font);
            RunGUIText(font);
        }
        finally
        {
            Object.DestroyImmediate(font);
        }
    }

    static void RunOnFont(Font font)
    {
        Check.True(font.dynamic, "a created font is dynamic");
        Check.Equal(16, font.fontSize, "its size");
        Check.True(font.ascent > 0 && font.lineHeight > 0, "the installed face's metrics");
        Check.True(font.material != null, "its material");
        Check.Equal("DejaVu Sans", font.fontNames[0], "its names");
        Check.True(Array.IndexOf(Font.GetOSInstalledFontNames(), "DejaVu Sans") >= 0, "the installed names");

        CharacterInfo info = new CharacterInfo();
        info.advance = -7f;
        info.index = 99;
        Check.True(!font.GetCharacterInfo('Q', out info, 0, FontStyle.Normal), "Q is not in the texture yet");
        Check.True(info.advance == -7f && info.index == 99, "the record of a missing character is untouched");

        int rebuilt = 0;
        Action<Font> counter = f => { if (f == font) rebuilt++; };
        Font.textureRebuilt += counter;
        try
        {
            font.RequestCharactersInTexture("Q");
            Check.Equal(0, rebuilt, "a character that fits rebuilds nothing");
            Check.True(font.GetCharacterInfo('Q', out info), "Q after the request");
            Check.True(info.index == 'Q' && info.advance > 0f && info.vert.width > 0f, "Q's record");
            // Large glyphs of every letter overflow the first texture: the texture grows and is
            // rebuilt, and the request tells the scripts once.
            font.RequestCharactersInTexture("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 120);
            Check.Equal(1, rebuilt, "one event for the request that rebuilt the texture");
        }
        finally
        {
            Font.textureRebuilt -= counter;
        }
    }

    static void RunGenerator(Font font)
    {
        TextGenerator generator = new TextGenerator();
        Check.Equal(0, generator.vertexCount, "no vertices before a population");
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = font;
        settings.color = new Color(2f, -1f, 0.5f, 1f);
        settings.fontSize = 16;
        settings.lineSpacing = 1f;
        settings.scaleFactor = 1f;
        settings.richText = true;
        settings.generationExtents = new Vector2(400f, 200f);
        settings.pivot = new Vector2(0.5f, 0.5f);
        settings.horizontalOverflow = HorizontalWrapMode.Wrap;
        settings.verticalOverflow = VerticalWrapMode.Overflow;
        Check.True(generator.Populate("ab\ncd", settings), "the population");
        Check.Equal(2, generator.lineCount, "two lines");
        Check.True(generator.vertexCount > 0, "vertices");

        List<UIVertex> vertices = new List<UIVertex>();
        generator.GetVertices(vertices);
        Check.True(vertices.Count >= generator.vertexCount, "the vertex list");
        Color32 packed = vertices[0].color;
        Check.True(packed.r == 255 && packed.g == 0 && packed.b == 128 && packed.a == 255, "the colour (2, -1, 0.5, 1) as 32 bits");

        List<UICharInfo> characters = new List<UICharInfo>();
        generator.GetCharacters(characters);
        Check.Equal(generator.characterCount, characters.Count, "the character list");

        List<UILineInfo> lines = new List<UILineInfo>(8);
        for (int i = 0; i < 5; i++)
            lines.Add(new UILineInfo());
        generator.GetLines(lines);
        Check.Equal(generator.lineCount, lines.Count, "the line list holds the lines");
        Check.True(lines.Capacity >= 8, "a longer list keeps its array");
        Check.True(lines[1].startCharIdx > 0, "the second line starts after the first");
        Check.Equal(generator.lineCount, generator.lines.Count, "the lines array");
        Check.True(generator.rectExtents.width > 399f, "the extents");

        Check.Throws<NullReferenceException>(() => generator.Populate("x", new TextGenerationSettings()), "", "a population without font");
        Check.Throws<ArgumentException>(() => generator.GetLines(null), "The results list cannot be null", "a null list");
        generator.Dispose();
        generator.Dispose();
        Check.Throws<NullReferenceException>(() => { int count = generator.vertexCount; }, "GetRef", "a disposed generator");
    }

    static void RunTextMesh(Font font)
    {
        GameObject holder = new GameObject("Text");
        try
        {
            TextMesh mesh = holder.AddComponent<TextMesh>();
            Check.True(mesh != null, "a text mesh is added");
            mesh.font = font;
            Check.True(mesh.font == font, "its font");
            mesh.text = "Hello";
            Check.Equal("Hello", mesh.text, "its text");
            mesh.anchor = TextAnchor.MiddleCenter;
            mesh.alignment = TextAlignment.Center;
            Check.True(mesh.anchor == TextAnchor.MiddleCenter && mesh.alignment == TextAlignment.Center, "its anchor and alignment");
            mesh.color = new Color(2f, -1f, 0.5f, 1f);
            Color color = mesh.color;
            Check.True(color.r == 1f && color.g == 0f && Math.Abs(color.b - 128f / 255f) < 1e-6f, "its colour through 32 bits");
            mesh.characterSize = 0.5f;
            Check.Equal(0.5f, mesh.characterSize, "its character size");
        }
        finally
        {
            Object.DestroyImmediate(holder);
        }
    }

    static void RunGUIText(Font font)
    {
        GameObject holder = new GameObject("Score");
        try
        {
            GUIText text = holder.AddComponent<GUIText>();
            Check.True(text != null, "a GUI text is added");
            text.text = "Score: 42";
            text.font = font;
            Check.True(text.font == font && text.text == "Score: 42", "its text and font");
            text.pixelOffset = new Vector2(3.5f, -2f);
            Check.True(text.pixelOffset.x == 3.5f && text.pixelOffset.y == -2f, "its pixel offset");
            text.anchor = TextAnchor.LowerRight;
            Check.Equal(TextAnchor.LowerRight, text.anchor, "its anchor");
            Material own = text.material;
            Check.True(own != null && own != font.material, "its own material instance");
            Check.True(text.material == own, "the same instance the second time");
            Check.True(text.GetScreenRect().width > 0f, "its screen rectangle");
        }
        finally
        {
            Object.DestroyImmediate(holder);
        }
    }
}
