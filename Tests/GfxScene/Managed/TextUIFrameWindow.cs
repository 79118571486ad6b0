// The text-ui-frame scene's window as a game's script declares it from OnGUI: a GUI.Window with a
// button, a label and a text field in the built-in skin. The scene sets the rectangles and texts
// from its table (Configure), hands the GUI a click into the text field and the keys of its text
// through the GUI manager, as the player's event pass does, then repaints. Each Repaint logs
// "text-ui-frame: field TEXT caret N" for the scene's test.
using QueltEngine;

namespace QueltTests.TextUIFrame
{
    public class TextUIFrameWindow : MonoBehaviour
    {
        const int kWindowId = 7;
        static Rect s_Window, s_Button, s_Label, s_Field;
        static string s_Title = "", s_ButtonText = "", s_LabelText = "";
        string m_Text = "";

        // An empty text leaves its control out.
        public static void Configure(Rect window, string title, Rect button, string buttonText, Rect label, string labelText, Rect field)
        {
            s_Window = window;
            s_Title = title;
            s_Button = button;
            s_ButtonText = buttonText;
            s_Label = label;
            s_LabelText = labelText;
            s_Field = field;
        }

        void OnGUI()
        {
            s_Window = GUI.Window(kWindowId, s_Window, DoWindow, s_Title);
            if (Event.current.type == EventType.Repaint)
                Debug.Log("text-ui-frame: field " + m_Text + " caret " + GUI.textFieldCursor);
        }

        void DoWindow(int id)
        {
            if (s_ButtonText.Length > 0)
                GUI.Button(s_Button, s_ButtonText);
            if (s_LabelText.Length > 0)
                GUI.Label(s_Label, s_LabelText);
            if (s_Field.width > 0f)
                m_Text = GUI.TextField(s_Field, m_Text);
        }
    }
}
