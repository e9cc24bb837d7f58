using System.Globalization;
using MivraEngine;

namespace MivraTests
{
    // Runs the character about with its spine swaying, and checks every frame
    // that each cape vertex the cloth simulated stays within its maxDistance
    // of where skinning alone puts it; then fades the cloth out.
    public class CapeChecks : MonoBehaviour
    {
        const int Frames = 150;
        SkinnedCloth m_Cloth;
        Transform m_Spine;
        Vector3[] m_Rest;
        Matrix4x4 m_Bind;
        ClothSkinningCoefficient[] m_Limits;
        int m_Frame;
        float m_WorstExcess = -1;
        float m_Farthest;

        static string F(float value)
        {
            return value.ToString("0.00", CultureInfo.InvariantCulture);
        }

        void Start()
        {
            // One fixed step a frame, whatever the machine's speed.
            Time.captureFramerate = 50;
            m_Cloth = (SkinnedCloth)GetComponent(typeof(SkinnedCloth));
            m_Spine = GameObject.Find("Spine").transform;
            Mesh cape = ((SkinnedMeshRenderer)GetComponent(typeof(SkinnedMeshRenderer))).sharedMesh;
            m_Rest = cape.vertices;
            m_Bind = cape.bindposes[0];
            m_Limits = m_Cloth.coefficients;
            Debug.Log("cape coefficients " + m_Limits.Length + " vertices " + m_Cloth.vertices.Length +
                      " collar " + F(m_Limits[0].maxDistance) + " hem " + F(m_Limits[m_Limits.Length - 1].maxDistance));
            // Refused: one entry per simulated vertex.
            m_Cloth.coefficients = new ClothSkinningCoefficient[3];
            m_Cloth.worldVelocityScale = 0.25f;
            Debug.Log("cape scales " + F(m_Cloth.worldVelocityScale) + " " + F(m_Cloth.worldAccelerationScale) +
                      " kept " + m_Cloth.coefficients.Length);
        }

        // The vertices the cloth wrote at the end of the last frame, against
        // the skinning of the pose that frame ended with.
        void Check()
        {
            Vector3[] simulated = m_Cloth.vertices;
            Matrix4x4 skinning = m_Spine.localToWorldMatrix * m_Bind;
            Quaternion toLocal = Quaternion.Inverse(transform.rotation);
            for (int i = 0; i < m_Limits.Length; ++i)
            {
                Vector3 skinned = toLocal * (skinning.MultiplyPoint(m_Rest[i]) - transform.position);
                float distance = (simulated[i] - skinned).magnitude;
                m_WorstExcess = Mathf.Max(m_WorstExcess, distance - m_Limits[i].maxDistance);
                m_Farthest = Mathf.Max(m_Farthest, distance);
            }
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame > 10 && m_Frame <= Frames)
                Check();
            if (m_Frame < Frames)
            {
                float t = m_Frame * 0.02f;
                transform.position = new Vector3 { x = 1.5f * Mathf.Sin(2 * t), y = 0, z = 3 * t };
                transform.rotation = Quaternion.Euler(0, 40 * Mathf.Sin(3 * t), 0);
                m_Spine.localRotation = Quaternion.Euler(0, 0, 25 * Mathf.Sin(5 * t));
            }
            if (m_Frame == Frames)
            {
                Debug.Log("cape within reach " + (m_WorstExcess < 0.001f) + " moved " + (m_Farthest > 0.02f));
                m_Cloth.SetEnabledFading(false, 0);
            }
            if (m_Frame == Frames + 2)
            {
                Debug.Log("cape faded out " + !m_Cloth.enabled);
                Application.Quit();
            }
        }
    }
}
