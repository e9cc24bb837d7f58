using System;
using System.Reflection;
using MivraEngine;

namespace MivraTests
{
    // Draws three boxes side by side: in the game skin of the built-in
    // resources (green), in the stored skin its field names (red) and in
    // that skin's custom style (blue); logs what the skins hold and captures
    // the frame. The skin slots past the game skin's, and indices of no
    // slot, hold nothing.
    public class SkinChecks : MonoBehaviour
    {
        public GUISkin skin;
        int m_Frame;
        // Kept: a style the collector took but did not yet finalize at exit
        // would leave its native record behind.
        GUIStyle m_Plain = new GUIStyle();

        void Start()
        {
            Console.WriteLine("skin: stored " + (skin ? skin.name : "none") + ", box " + skin.box.name +
                              ", custom " + skin.customStyles.Length + " " + skin.customStyles[0].name);
            Console.WriteLine("skin: game skin " + GUI.skin.name + ", box " + GUI.skin.box.name);
            MethodInfo load =
                typeof(GUIUtility).GetMethod("Internal_LoadSkin", BindingFlags.NonPublic | BindingFlags.Static);
            string slots = "skin: slots";
            foreach (int index in new int[] { 0, 1, 2, 3, -1 })
                slots += " " + ((GUISkin)load.Invoke(null, new object[] { index }) ? "skin" : "none");
            Console.WriteLine(slots);

            // A style without a font of its own measures in the skin's.
            GUI.skin = skin;
            float inStored = m_Plain.CalcSize(new GUIContent("AAAA")).x;
            GUI.skin = null;
            float inGameSkin = m_Plain.CalcSize(new GUIContent("AAAA")).x;
            Console.WriteLine("skin: font " + skin.font.name + ", widths " + inStored + " and " + inGameSkin);
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 3)
                Application.CaptureScreenshot("skin.png");
            else if (m_Frame == 4)
                Application.Quit();
        }

        void OnGUI()
        {
            GUI.skin = null;
            GUI.Box(new Rect(20, 90, 60, 60), "");
            if (skin)
                GUI.skin = skin;
            GUI.Box(new Rect(130, 90, 60, 60), "");
            GUI.Box(new Rect(240, 90, 60, 60), new GUIContent(""), GUI.skin.customStyles[0]);
        }
    }
}
