using MivraEngine;

namespace MivraTests
{
    // Drives the GUI scene's elements and logs what it reads back. The
    // layer's hit test sees the elements of the last draw, and a batch-mode
    // player draws only when asked.
    public class GUIScript : MonoBehaviour
    {
        int m_Frame;

        static string Text(Rect rect)
        {
            return rect.x + " " + rect.y + " " + rect.width + " " + rect.height;
        }

        static string Name(GUIElement element)
        {
            return element != null ? element.gameObject.name : "none";
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 2)
                Drive();
            if (m_Frame == 3)
                Application.Quit();
        }

        void Drive()
        {
            ((Camera)GetComponent(typeof(Camera))).Render();
            GUILayer layer = (GUILayer)GetComponent(typeof(GUILayer));
            GUITexture picture = GameObject.Find("Picture").guiTexture;
            GUIText title = GameObject.Find("Title").guiText;

            Debug.Log("gui picture rect " + Text(picture.GetScreenRect()));
            Debug.Log("gui picture hits " + picture.HitTest(new Vector3(110, 335, 0)) + " " +
                      picture.HitTest(new Vector3(210, 335, 0)) + " " + picture.HitTest(new Vector3(110, 385, 0)));
            Debug.Log("gui layer hits " + Name(layer.HitTest(new Vector3(120, 340, 0))) + " " +
                      Name(layer.HitTest(new Vector3(170, 130, 0))) + " " + Name(layer.HitTest(new Vector3(5, 5, 0))));

            picture.pixelInset = new Rect(150, -25, 100, 50);
            picture.color = new Color(1, 0, 0, 1);
            Color color = picture.color;
            Debug.Log("gui picture moved " + Text(picture.pixelInset) + " to " + Text(picture.GetScreenRect()) +
                      " colour " + color.r + " " + color.g + " hit " + picture.HitTest(new Vector3(320, 340, 0)));

            float before = title.GetScreenRect().width;
            title.text = "GUI";
            float after = title.GetScreenRect().width;
            Debug.Log("gui text " + title.text + " width " + before + " to " + after);
            title.fontSize = 20;
            title.anchor = (TextAnchor)40000;
            title.alignment = (TextAlignment)65537;
            title.pixelOffset = new Vector2(3, -4);
            Debug.Log("gui text size " + title.fontSize + " anchor " + (int)title.anchor + " alignment " +
                      (int)title.alignment + " offset " + title.pixelOffset.x + " " + title.pixelOffset.y);
            Material material = title.material;
            material.color = new Color(0, 1, 0, 1);
            Debug.Log("gui text material " + material.name + " same " + (title.material == material) +
                      " shared " + (title.font.material == material) + " green " + title.material.color.g);
            title.text = null;
            Debug.Log("gui text cleared [" + title.text + "]");

            Font font = title.font;
            font.fontNames = new string[] { "Sans" };
            Debug.Log("gui font " + font.name + " names " + font.fontNames.Length + " has G " + font.HasCharacter('G'));
        }
    }
}
