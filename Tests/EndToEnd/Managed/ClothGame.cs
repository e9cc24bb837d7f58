using System.Globalization;
using MivraEngine;

namespace MivraTests
{
    // Gives the scene's cloth a 20 × 20 mesh, lets it hang from the bar it is
    // attached to, captures it, then checks that it pauses while the camera
    // looks away and that a force moves it.
    public class ClothChecks : MonoBehaviour
    {
        const int Side = 20;
        InteractiveCloth m_Cloth;
        Vector3[] m_Paused;
        int m_Frame;

        static string F(float value)
        {
            return value.ToString("0.0", CultureInfo.InvariantCulture);
        }

        void Start()
        {
            // One fixed step a frame, whatever the machine's speed.
            Time.captureFramerate = 50;
            m_Cloth = (InteractiveCloth)GameObject.Find("Cloth").GetComponent(typeof(InteractiveCloth));
            Material material = new Material("Shader \"Tests/Cloth\" {\n" +
                "    Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n" +
                "    SubShader { Pass { Cull Off SetTexture [_Dummy] { constantColor [_Color] combine constant } } }\n" +
                "}");
            material.color = new Color { r = 0.2f, g = 0.6f, b = 1, a = 1 };
            GameObject.Find("Cloth").renderer.sharedMaterial = material;
            m_Cloth.mesh = ClothGrid.Make(Side);
            Debug.Log("cloth vertices " + m_Cloth.vertices.Length + " torn " + m_Cloth.isTeared);
        }

        void Update()
        {
            ++m_Frame;
            Vector3[] vertices = m_Cloth.vertices;
            if (m_Frame == 60)
            {
                Debug.Log("cloth hangs top " + F(vertices[0].y) + " bottom " + F(vertices[Side * Side - 1].y));
                Application.CaptureScreenshot("cloth.png");
            }
            if (m_Frame == 62)
                transform.rotation = new Quaternion { x = 0, y = 1, z = 0, w = 0 };
            if (m_Frame == 65)
                m_Paused = vertices;
            if (m_Frame == 75)
            {
                Debug.Log("cloth paused " + (vertices[Side * Side - 1].z == m_Paused[Side * Side - 1].z));
                transform.rotation = new Quaternion { x = 0, y = 0, z = 0, w = 1 };
            }
            if (m_Frame == 80)
            {
                m_Paused = vertices;
                m_Cloth.AddForceAtPosition(new Vector3 { x = 0, y = 0, z = 5 }, vertices[Side * Side - 1], 0.5f, ForceMode.VelocityChange);
            }
            if (m_Frame == 85)
            {
                Debug.Log("cloth pushed " + (vertices[Side * Side - 1].z - m_Paused[Side * Side - 1].z > 0.05f));
                Application.Quit();
            }
        }
    }
}
