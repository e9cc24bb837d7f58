using System;
using MivraEngine;

namespace MivraTests
{
    // Labels in a dynamic font whose file is embedded in the game: "Hello"
    // at the font's own size and at twice it in a style of its own. Names
    // set from the script rebuild the font; the frame is then captured.
    public class DynamicFontChecks : MonoBehaviour
    {
        public Font font;
        int m_Frame;
        GUIStyle m_Large;

        void Start()
        {
            font.fontNames = new string[] { "Mivra No Such Family", "DejaVu Sans" };
            Console.WriteLine("dynfont: names " + string.Join(",", font.fontNames) + ", tab " +
                              font.HasCharacter('\t') + ", H " + font.HasCharacter('H'));
            m_Large = new GUIStyle();
            m_Large.font = font;
            m_Large.fontSize = 32;
            m_Large.normal.textColor = new Color(1, 0.8f, 0.2f, 1);
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 5)
                Application.CaptureScreenshot("shot.png");
            else if (m_Frame == 7)
                Application.Quit();
        }

        void OnGUI()
        {
            GUI.skin.font = font;
            GUI.Label(new Rect(20, 20, 200, 30), "Hello");
            GUI.Label(new Rect(20, 60, 280, 60), "Hello", m_Large);
        }
    }
}
