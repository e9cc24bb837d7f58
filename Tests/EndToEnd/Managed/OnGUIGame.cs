using System;
using System.Runtime.InteropServices;
using MivraEngine;

namespace MivraTests
{
    // An OnGUI of the standard controls, driven by clicks and typing that
    // the input plug-in posts as window events: the button is clicked, the
    // text field is clicked, typed into and clicked again (which selects its
    // text), then the frame is captured; last "x" and "\u00fc" are typed in
    // one frame. Logs the input events OnGUI sees, the click, the field's
    // text, whether control IDs stayed the same in every event, copies of an
    // event's command name, and the frame's input string.
    public class OnGUIChecks : MonoBehaviour
    {
        public Font font;
        int m_Frame;
        string m_Field = "TEXT";
        int m_FirstID = -1;
        bool m_IDsStable = true;

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushMouseButtonAt(int button, int down, int x, int y);

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushText(string text);

        // Characters above 127 by their number, whatever the console's encoding.
        static string Spelled(string text)
        {
            string spelled = "";
            foreach (char character in text)
                spelled += character < 128 ? character.ToString() : "U+" + ((int)character).ToString("X4");
            return spelled;
        }

        static void Click(int x, int y)
        {
            MivraPushMouseButtonAt(1, 1, x, y);
            MivraPushMouseButtonAt(1, 0, x, y);
        }

        void Start()
        {
            Event original = new Event();
            original.commandName = "Copy";
            Event copy = new Event(original);
            copy.commandName = "Paste";
            Console.WriteLine("ongui: command names " + original.commandName + " " + copy.commandName);
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 3)
                Click(85, 55);
            else if (m_Frame == 5)
                Click(85, 134);
            else if (m_Frame == 6)
                MivraPushText("DONE");
            else if (m_Frame == 8)
                Click(60, 134);
            else if (m_Frame == 10)
            {
                Console.WriteLine("ongui: field " + m_Field + ", ids stable " + m_IDsStable);
                Application.CaptureScreenshot("shot.png");
            }
            else if (m_Frame == 11)
                MivraPushText("x\u00fc");
            else if (m_Frame == 12)
                Console.WriteLine("ongui: input string " + Spelled(Input.inputString));
            else if (m_Frame == 13)
                Application.Quit();
        }

        void OnGUI()
        {
            Event e = Event.current;
            if (e.type != EventType.Layout && e.type != EventType.Repaint)
                Console.WriteLine("ongui: " + e.type + " at " + e.mousePosition.x + "," + e.mousePosition.y +
                                  (e.character != 0 ? " " + Spelled(e.character.ToString()) : ""));
            int id = GUIUtility.GetControlID(FocusType.Passive);
            if (m_FirstID < 0)
                m_FirstID = id;
            m_IDsStable = m_IDsStable && id == m_FirstID;

            GUI.skin.font = font;
            GUI.Box(new Rect(10, 10, 300, 220), "BOX");
            if (GUI.Button(new Rect(20, 40, 130, 30), "BUTTON"))
                Console.WriteLine("ongui: clicked BUTTON");
            GUI.Label(new Rect(20, 80, 200, 24), "LABEL");
            m_Field = GUI.TextField(new Rect(20, 120, 130, 28), m_Field);

            // The button runs past the group's right edge and is cut there.
            GUI.BeginGroup(new Rect(170, 40, 120, 60));
            GUI.Button(new Rect(20, 10, 150, 30), "CLIPPED");
            GUI.EndGroup();

            // Scrolled down by 20: the first line is cut at the view's top.
            GUI.BeginScrollView(new Rect(170, 120, 120, 60), new Vector2(0, 20), new Rect(0, 0, 120, 200));
            GUI.Label(new Rect(0, 10, 120, 24), "SCROLL");
            GUI.Label(new Rect(0, 36, 120, 24), "DOWN");
            GUI.EndScrollView();

            // One layout pass leaves a group open, which the end of the pass reports.
            if (m_Frame == 9 && e.type == EventType.Layout)
                GUI.BeginGroup(new Rect(0, 0, 10, 10));
        }
    }
}
