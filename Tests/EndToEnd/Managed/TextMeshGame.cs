using MivraEngine;

namespace MivraTests
{
    // Drives a text mesh from a script and draws the camera: the built-in
    // font, a new text that widens the mesh, setters that lay the text out
    // again only when their value changes.
    public class TextMeshChecks : MonoBehaviour
    {
        public TextMesh label;
        int m_Frame;
        float m_Width;

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 1)
            {
                Font builtin = (Font)Resources.GetBuiltinResource(typeof(Font), "Arial.ttf");
                Debug.Log("textmesh font " + label.font.name + " builtin " + (label.font == builtin) + " has A " +
                          builtin.HasCharacter('A') + " material " + (builtin.material != null));
                m_Width = label.renderer.bounds.size.x;
                label.text = "Changed by a script";
                label.text = "Changed by a script";
                Debug.Log("textmesh text " + label.text + " size " + label.fontSize + " style " + label.fontStyle);
            }
            if (m_Frame == 2)
            {
                Debug.Log("textmesh wider " + (label.renderer.bounds.size.x > m_Width));
                label.fontSize = 0;
                label.fontStyle = 0;
                Debug.Log("textmesh same size and style");
                ((Camera)GetComponent(typeof(Camera))).Render();
                Application.CaptureScreenshot("shot.png");
            }
            if (m_Frame == 3)
            {
                // The built-in font is imported: the override is reported as the mesh is laid out again.
                label.fontSize = 20;
                Debug.Log("textmesh size " + label.fontSize);
                label.fontSize = 20;
                label.font = null;
                Debug.Log("textmesh size again, font " + label.font.name);
            }
            if (m_Frame == 4)
                Application.Quit();
        }
    }
}
