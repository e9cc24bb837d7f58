using MivraEngine;

namespace MivraTests
{
    // A tearable 20 x 20 cloth hangs from its bar until one bottom corner is
    // yanked down: it tears, and the kit writes the vertices it splits off
    // past the ones it was built with.
    public class ClothTearChecks : MonoBehaviour
    {
        const int Side = 20;
        InteractiveCloth m_Cloth;
        int m_Frame;

        // Vertices the kit wrote past the built ones: the buffers start zeroed.
        int SplitOff()
        {
            Vector3[] vertices = m_Cloth.vertices;
            int count = 0;
            for (int i = Side * Side; i < vertices.Length; ++i)
                if (vertices[i].sqrMagnitude > 0)
                    ++count;
            return count;
        }

        void Start()
        {
            // One fixed step a frame, whatever the machine's speed.
            Time.captureFramerate = 50;
            m_Cloth = (InteractiveCloth)GameObject.Find("Cloth").GetComponent(typeof(InteractiveCloth));
            m_Cloth.mesh = ClothGrid.Make(Side);
            Debug.Log("tearing room " + m_Cloth.vertices.Length + " torn " + m_Cloth.isTeared);
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 30)
            {
                Debug.Log("tearing hangs whole " + !m_Cloth.isTeared + " " + SplitOff());
                Vector3 corner = m_Cloth.vertices[Side * Side - 1];
                m_Cloth.AddForceAtPosition(new Vector3 { x = 0, y = -200, z = 0 }, corner, 0.3f, ForceMode.VelocityChange);
            }
            if (m_Frame == 40)
            {
                Debug.Log("tearing torn " + m_Cloth.isTeared + " split " + (SplitOff() > 0));
                Application.Quit();
            }
        }
    }
}
