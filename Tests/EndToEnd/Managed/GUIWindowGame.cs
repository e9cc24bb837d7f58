using System;
using System.Runtime.InteropServices;
using MivraEngine;

namespace MivraTests
{
    // Laid-out controls, a selection grid, a button, a window in front of it
    // and a second window, driven by input the plug-in posts as window events: a click on the
    // second laid-out button, the keyboard given to a text field of four
    // characters at most by name and typed into, Tab to the next field and
    // typing there, the window dragged by its title onto the button behind
    // it, clicks on the window over that button, on the window's button and
    // on the uncovered part of the button behind, on the toolbar and on the
    // grid; then the frame is captured. Logs the laid-out rectangles, the
    // clicks, the values and the messages of bad calls.
    public class GUIWindowChecks : MonoBehaviour
    {
        public Font font;
        int m_Frame;
        bool m_FocusField;
        string m_Field = "", m_Other = "";
        int m_Tool, m_Grid;
        // The field never answers more than its four characters, not even once.
        int m_LongestField;
        Rect m_Window = new Rect(170, 20, 120, 80);
        string m_Rects = "", m_Row = "";
        // The first window's controls keep their IDs in every event, also
        // once it is in front of the second window, which it was made before.
        int m_WindowControlID = -1;
        bool m_WindowIDsStable = true;

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushMouseButtonAt(int button, int down, int x, int y);

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushMouseMotion(int x, int y, int xrel, int yrel, int leftHeld);

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushText(string text);

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushKey(int scancode, int down);

        static void Click(int x, int y)
        {
            MivraPushMouseButtonAt(1, 1, x, y);
            MivraPushMouseButtonAt(1, 0, x, y);
        }

        static string Spelled(Rect rect)
        {
            return rect.x + "," + rect.y + "," + rect.width + "," + rect.height;
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 3)
            {
                Console.WriteLine("guiwindow: rects" + m_Rects + ", row " + m_Row);
                Click(60, 60);
            }
            else if (m_Frame == 4)
                m_FocusField = true;
            else if (m_Frame == 5)
                MivraPushText("ABCDE");
            else if (m_Frame == 6)
            {
                const int tab = 43;
                MivraPushKey(tab, 1);
                MivraPushKey(tab, 0);
            }
            else if (m_Frame == 7)
                MivraPushText("XY");
            else if (m_Frame == 8)
                Console.WriteLine("guiwindow: fields " + m_Field + " " + m_Other + ", longest " + m_LongestField);
            else if (m_Frame == 9)
            {
                MivraPushMouseButtonAt(1, 1, 200, 30);
                MivraPushMouseMotion(210, 60, 10, 30, 1);
                MivraPushMouseMotion(220, 90, 10, 30, 1);
                MivraPushMouseButtonAt(1, 0, 220, 90);
            }
            else if (m_Frame == 10)
            {
                Console.WriteLine("guiwindow: window at " + Spelled(m_Window));
                Click(305, 138);
                Click(240, 120);
                Click(180, 120);
            }
            else if (m_Frame == 11)
            {
                Click(120, 165);
                Click(115, 220);
            }
            else if (m_Frame == 12)
            {
                Console.WriteLine("guiwindow: tool " + m_Tool + " grid " + m_Grid + ", window ids stable " +
                                  m_WindowIDsStable);
                Application.CaptureScreenshot("shot.png");
            }
            else if (m_Frame == 13)
                Application.Quit();
        }

        void OnGUI()
        {
            GUI.skin.font = font;
            if (m_FocusField)
            {
                GUI.FocusControl("FIELD");
                m_FocusField = false;
            }
            bool repaint = Event.current.type == EventType.Repaint && m_Rects == "";

            GUILayout.BeginArea(new Rect(10, 10, 140, 175));
            if (GUILayout.Button("ONE"))
                Console.WriteLine("guiwindow: clicked ONE");
            string rects = " " + Spelled(GUILayoutUtility.GetLastRect());
            if (GUILayout.Button("TWO"))
                Console.WriteLine("guiwindow: clicked TWO");
            rects += " " + Spelled(GUILayoutUtility.GetLastRect());
            GUI.SetNextControlName("FIELD");
            m_Field = GUILayout.TextField(m_Field, 4);
            m_LongestField = Math.Max(m_LongestField, m_Field.Length);
            GUI.SetNextControlName("OTHER");
            m_Other = GUILayout.TextField(m_Other);
            GUILayout.BeginHorizontal();
            m_Tool = GUILayout.Toolbar(m_Tool, new[] {"A", "B", "C"});
            GUILayout.EndHorizontal();
            rects += " " + Spelled(GUILayoutUtility.GetLastRect());
            GUILayout.EndArea();
            if (repaint)
                m_Rects = rects;

            m_Grid = GUI.SelectionGrid(new Rect(10, 190, 140, 40), m_Grid, new[] {"X", "Y", "K", "L"}, 2);
            if (GUI.Button(new Rect(170, 100, 140, 40), "BACK"))
                Console.WriteLine("guiwindow: clicked BACK");
            m_Window = GUI.Window(1, m_Window, DoWindow, "WIN");
            GUI.Window(2, new Rect(170, 165, 140, 70), DoSecondWindow, "TEXT");
            if (m_Frame == 12)
                MakeBadCalls(Event.current.type);
        }

        // Each is refused with its own message; a group left open is reported
        // at the end of the layout event.
        void MakeBadCalls(EventType type)
        {
            if (type == EventType.Layout)
            {
                GUILayout.BeginHorizontal();
                return;
            }
            if (type != EventType.Repaint)
                return;
            Refused(() => GUI.DragWindow());
            Refused(() => GUI.Window(3, new Rect(0, 0, 10, 10), null, "X"));
            Refused(() => GUI.Toolbar(new Rect(0, 0, 10, 10), 0, new string[0]));
            Refused(() => GUI.SelectionGrid(new Rect(0, 0, 10, 10), 0, new[] {"X"}, 0));
            Refused(() => GUILayout.Width(float.NaN));
            Refused(() => GUILayout.EndHorizontal());
            // Not asked for in the layout event.
            Refused(() => GUILayout.Button("X"));
        }

        static void Refused(Action call)
        {
            try
            {
                call();
                Console.WriteLine("guiwindow: bad call taken");
            }
            catch (ArgumentException e)
            {
                Console.WriteLine("guiwindow: refused: " + e.Message);
            }
        }

        void DoWindow(int id)
        {
            int controlID = GUIUtility.GetControlID(FocusType.Passive);
            if (m_WindowControlID < 0)
                m_WindowControlID = controlID;
            m_WindowIDsStable = m_WindowIDsStable && controlID == m_WindowControlID;
            if (GUILayout.Button("IN"))
                Console.WriteLine("guiwindow: clicked IN, focused " + GUI.GetNameOfFocusedControl());
            GUI.DragWindow(new Rect(0, 0, 10000, 20));
        }

        // A row: a label of a fixed width, then a button and a flexible
        // space sharing the rest of the window's width.
        void DoSecondWindow(int id)
        {
            GUILayout.BeginHorizontal();
            GUILayout.Label("EX", GUILayout.Width(40));
            string row = Spelled(GUILayoutUtility.GetLastRect());
            GUILayout.FlexibleSpace();
            GUILayout.Button("IT");
            row += " " + Spelled(GUILayoutUtility.GetLastRect());
            GUILayout.EndHorizontal();
            if (Event.current.type == EventType.Repaint)
                m_Row = row;
        }
    }
}
