// The text and UI game's GUI: one window with a button, a label and a text field, declared from
// OnGUI every frame as a game's script does. The test drives it with the X server's injected
// pointer and keys and reads what happened from the log:
//   "TextUIGame|ready" once the window was painted twice (the test starts its input then),
//   "TextUIGame|clicked" per press of the button,
//   "TextUIGame|field TEXT caret N" whenever the text field's text or caret changed,
//   "TextUIGame|caret X Y height H" once the field holds "abc": where the skin's text field style
//   puts the caret at index 3 (the window's pixels) and its line height,
//   "TextUIGame|window X Y W H" whenever the window's rectangle changed (dragged by its title),
//   "TextUIGame|quit" on F12: the frame is saved as "TextUIGame.png" and the player quits a few
//   frames later (the screenshot is written at the frame's end).
// At the start it makes a GUIText "Score: 42" in the built-in font (which embeds DejaVu Sans),
// white, pixel-correct, anchored at its upper right at the viewport's upper right corner moved by
// (-12, -10) pixels, and lays the same text out with a TextGenerator in that font, logging
//   "TextUIGame|generator vertices X,Y ...", "... characters X,Y,WIDTH ..." and
//   "... lines START,HEIGHT,TOP ...", and again ("TextUIGame|installed ...") in a dynamic font
//   made from the installed family "DejaVu Sans", and wrapped by a width of 60 ("TextUIGame|wrapped
//   characters ..." and "... lines ..."); a TextMesh "<b>Text mesh</b>\nlight" in that font (behind
//   the camera) logs its renderer's bounds on the first frame:
//   "TextUIGame|text mesh bounds MINX,MINY,MINZ MAXX,MAXY,MAXZ". An overlay canvas (scale 1, its
// centre at the screen's) holds four canvas renderers the script fills, placed by their corners in
// the screen's pixels (y up): a white quad under a canvas group of alpha 0.5, two quads of the
// same material and texture (white, cyan) that batch, and the score's TextGenerator vertices in
// the built-in font on its atlas, the block's upper left corner at the given point. The window's
// placement, the controls' rectangles, the score's and the canvas's are the test's
// (TextUIGameLayout.h).
using System.Collections.Generic;
using QueltEngine;

public class TextUIGameWindow : MonoBehaviour
{
    const int kWindowId = 7;
    Rect m_Window = new Rect(100f, 80f, 300f, 200f);
    Rect m_LoggedWindow;
    string m_Text = "";
    string m_LoggedText = "";
    int m_LoggedCaret;
    int m_Repaints;
    bool m_Quitting;
    int m_QuitFrame;
    bool m_CaretLogged;
    TextMesh m_TextMesh;
    bool m_TextMeshLogged;
    Font m_ScoreFont;
    Mesh m_CanvasText;

    // The canvas's quads: corner and size in the screen's pixels.
    const float kCanvasQuad = 60f;
    static readonly Vector2 kFadedCorner = new Vector2(20f, 20f);
    static readonly Vector2 kLeftCorner = new Vector2(100f, 20f);
    static readonly Vector2 kRightCorner = new Vector2(180f, 20f);
    static readonly Vector2 kCanvasTextCorner = new Vector2(300f, 120f);

    void Start()
    {
        GameObject score = new GameObject("Score");
        score.transform.position = new Vector3(1f, 1f, 0f);
        GUIText text = score.AddComponent<GUIText>();
        text.text = "Score: 42";
        text.anchor = TextAnchor.UpperRight;
        text.pixelOffset = new Vector2(-12f, -10f);
        text.color = Color.white;
        LogGeneratedText(text.font, "generator");
        LogWrappedText(text.font);
        // The installed family by name: its plain style is the file the font scan picks for it.
        Font installed = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 16);
        LogGeneratedText(installed, "installed");

        // Behind the camera, so that the frame keeps its black ground: only its bounds are looked at.
        GameObject mesh = new GameObject("Text mesh");
        mesh.transform.position = new Vector3(0f, 0f, -20f);
        mesh.AddComponent<MeshRenderer>().material = installed.material;
        m_TextMesh = mesh.AddComponent<TextMesh>();
        m_TextMesh.font = installed;
        m_TextMesh.fontSize = 16;
        m_TextMesh.characterSize = 1f;
        m_TextMesh.anchor = TextAnchor.UpperLeft;
        m_TextMesh.alignment = TextAlignment.Left;
        m_TextMesh.text = "<b>Text mesh</b>\nlight";

        m_ScoreFont = text.font;
        MakeCanvas();
    }

    void MakeCanvas()
    {
        GameObject root = new GameObject("Canvas", typeof(RectTransform));
        Canvas canvas = root.AddComponent<Canvas>();
        canvas.renderMode = RenderMode.ScreenSpaceOverlay;
        Vector2 half = new Vector2(Screen.width * 0.5f, Screen.height * 0.5f);
        Material material = Canvas.GetDefaultCanvasMaterial();
        Mesh quad = new Mesh();
        quad.vertices = new[] { new Vector3(0f, 0f, 0f), new Vector3(0f, kCanvasQuad, 0f), new Vector3(kCanvasQuad, kCanvasQuad, 0f),
            new Vector3(kCanvasQuad, 0f, 0f) };
        quad.triangles = new[] { 0, 1, 2, 2, 3, 0 };

        GameObject group = CanvasNode("Faded group", root.transform, Vector2.zero);
        group.AddComponent<CanvasGroup>().alpha = 0.5f;
        // The faded quad comes first, then the two that batch, as the hierarchy orders them.
        CanvasQuad("Faded", group.transform, kFadedCorner - half, quad, material, Color.white);
        CanvasQuad("Left", root.transform, kLeftCorner - half, quad, material, Color.white);
        CanvasQuad("Right", root.transform, kRightCorner - half, quad, material, Color.cyan);

        GameObject textNode = CanvasNode("Canvas text", root.transform, kCanvasTextCorner - half);
        CanvasRenderer textRenderer = textNode.AddComponent<CanvasRenderer>();
        m_CanvasText = new Mesh();
        FillCanvasText();
        textRenderer.SetMesh(m_CanvasText);
        textRenderer.SetMaterial(material, m_ScoreFont.material.mainTexture);
        textRenderer.SetColor(Color.white);
        // The atlas grows as the GUI asks for more glyphs, moving the score's: its quads follow.
        Canvas.willRenderCanvases += () => {
            FillCanvasText();
            textRenderer.SetMesh(m_CanvasText);
            textRenderer.SetMaterial(material, m_ScoreFont.material.mainTexture);
        };
    }

    static GameObject CanvasNode(string name, Transform parent, Vector2 localPosition)
    {
        GameObject node = new GameObject(name, typeof(RectTransform));
        node.transform.SetParent(parent, false);
        node.transform.localPosition = new Vector3(localPosition.x, localPosition.y, 0f);
        return node;
    }

    static void CanvasQuad(string name, Transform parent, Vector2 localPosition, Mesh quad, Material material, Color color)
    {
        CanvasRenderer renderer = CanvasNode(name, parent, localPosition).AddComponent<CanvasRenderer>();
        renderer.SetMesh(quad);
        renderer.SetMaterial(material, Texture2D.whiteTexture);
        renderer.SetColor(color);
    }

    // The score laid out afresh in the built-in font, its quads a mesh in the node's pixels.
    void FillCanvasText()
    {
        TextGenerator generator = new TextGenerator();
        generator.Populate(kScoreText, ScoreSettings(m_ScoreFont));
        List<Vector3> positions = new List<Vector3>();
        List<Vector2> places = new List<Vector2>();
        List<Color32> colours = new List<Color32>();
        List<int> indices = new List<int>();
        IList<UIVertex> vertices = generator.verts;
        for (int q = 0; q + 3 < vertices.Count; q += 4)
        {
            for (int corner = 0; corner < 4; corner++)
            {
                positions.Add(vertices[q + corner].position);
                places.Add(vertices[q + corner].uv0);
                colours.Add(vertices[q + corner].color);
            }
            foreach (int corner in new[] { 0, 1, 2, 2, 3, 0 })
                indices.Add(q + corner);
        }
        generator.Dispose();
        m_CanvasText.Clear();
        m_CanvasText.SetVertices(positions);
        m_CanvasText.SetUVs(0, places);
        m_CanvasText.SetColors(colours);
        m_CanvasText.SetTriangles(indices, 0);
    }

    // The score's text laid out by a TextGenerator in `font` at size 16, one line from the upper
    // left of a 200 x 50 box pivoted at its top left: its vertices, characters and lines.
    const string kScoreText = "Score: 42";

    static TextGenerationSettings ScoreSettings(Font font)
    {
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = font;
        settings.color = Color.white;
        settings.fontSize = 16;
        settings.lineSpacing = 1f;
        settings.scaleFactor = 1f;
        settings.textAnchor = TextAnchor.UpperLeft;
        settings.horizontalOverflow = HorizontalWrapMode.Overflow;
        settings.verticalOverflow = VerticalWrapMode.Overflow;
        settings.generationExtents = new Vector2(200f, 50f);
        settings.pivot = new Vector2(0f, 1f);
        return settings;
    }

    static void LogGeneratedText(Font font, string tag)
    {
        TextGenerator generator = new TextGenerator();
        if (!generator.Populate(kScoreText, ScoreSettings(font)))
            Debug.Log("TextUIGame|" + tag + " failed");
        string vertices = "TextUIGame|" + tag + " vertices";
        foreach (UIVertex vertex in generator.verts)
            vertices += " " + Number(vertex.position.x) + "," + Number(vertex.position.y);
        Debug.Log(vertices);
        string characters = "TextUIGame|" + tag + " characters";
        foreach (UICharInfo character in generator.characters)
            characters += " " + Number(character.cursorPos.x) + "," + Number(character.cursorPos.y) + "," + Number(character.charWidth);
        Debug.Log(characters);
        string lines = "TextUIGame|" + tag + " lines";
        foreach (UILineInfo line in generator.lines)
            lines += " " + line.startCharIdx + "," + line.height + "," + Number(line.topY);
        Debug.Log(lines);
        generator.Dispose();
    }

    // The score wrapped by a width of 60 pixels, which "Score: " fits and "Score: 4" passes: its
    // characters and lines.
    static void LogWrappedText(Font font)
    {
        TextGenerator generator = new TextGenerator();
        TextGenerationSettings settings = ScoreSettings(font);
        settings.horizontalOverflow = HorizontalWrapMode.Wrap;
        settings.generationExtents = new Vector2(60f, 50f);
        if (!generator.Populate(kScoreText, settings))
            Debug.Log("TextUIGame|wrapped failed");
        string characters = "TextUIGame|wrapped characters";
        foreach (UICharInfo character in generator.characters)
            characters += " " + Number(character.cursorPos.x) + "," + Number(character.cursorPos.y) + "," + Number(character.charWidth);
        Debug.Log(characters);
        string lines = "TextUIGame|wrapped lines";
        foreach (UILineInfo line in generator.lines)
            lines += " " + line.startCharIdx + "," + line.height + "," + Number(line.topY);
        Debug.Log(lines);
        generator.Dispose();
    }

    static string Number(float value)
    {
        return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
    }

    void Update()
    {
        if (!m_TextMeshLogged)
        {
            m_TextMeshLogged = true;
            Bounds bounds = m_TextMesh.GetComponent<MeshRenderer>().bounds;
            Debug.Log("TextUIGame|text mesh bounds " + Number(bounds.min.x) + "," + Number(bounds.min.y) + "," + Number(bounds.min.z) + " "
                + Number(bounds.max.x) + "," + Number(bounds.max.y) + "," + Number(bounds.max.z));
        }
        if (m_Quitting && Time.frameCount >= m_QuitFrame)
            Application.Quit();
    }

    void OnGUI()
    {
        m_Window = GUI.Window(kWindowId, m_Window, DoWindow, "Text and UI");

        Event evt = Event.current;
        if (evt.type == EventType.Repaint)
        {
            if (++m_Repaints == 2)
                Debug.Log("TextUIGame|ready");
            if (m_Window != m_LoggedWindow)
            {
                m_LoggedWindow = m_Window;
                Debug.Log("TextUIGame|window " + m_Window.x + " " + m_Window.y + " " + m_Window.width + " " + m_Window.height);
            }
        }
        // The text field leaves function keys unused, so the quit key reaches the behaviour.
        if (evt.type == EventType.KeyDown && evt.keyCode == KeyCode.F12 && !m_Quitting)
        {
            m_Quitting = true;
            m_QuitFrame = Time.frameCount + 3;
            Debug.Log("TextUIGame|quit");
            ScreenCapture.CaptureScreenshot("TextUIGame.png");
        }
    }

    void DoWindow(int id)
    {
        if (GUI.Button(new Rect(20f, 40f, 120f, 30f), "Press"))
            Debug.Log("TextUIGame|clicked");
        // Its text runs past the window's right edge, where the window's clip cuts it off.
        GUI.Label(new Rect(220f, 40f, 220f, 30f), "Clipped label text");
        Rect field = new Rect(20f, 100f, 200f, 26f);
        m_Text = GUI.TextField(field, m_Text);
        if (!m_CaretLogged && m_Text == "abc" && Event.current.type == EventType.Repaint)
        {
            m_CaretLogged = true;
            GUIStyle style = GUI.skin.textField;
            Vector2 caret = style.GetCursorPixelPosition(field, new GUIContent(m_Text), 3);
            Debug.Log("TextUIGame|caret " + caret.x + " " + caret.y + " height " + style.lineHeight);
        }
        if (m_Text != m_LoggedText || GUI.textFieldCursor != m_LoggedCaret)
        {
            m_LoggedText = m_Text;
            m_LoggedCaret = GUI.textFieldCursor;
            Debug.Log("TextUIGame|field " + m_Text + " caret " + m_LoggedCaret);
        }
        // Only the title strip drags, so that the controls below keep their presses.
        GUI.DragWindow(new Rect(0f, 0f, 300f, 20f));
    }
}
