using MivraEngine;

namespace MivraTests
{
    // Reads and changes the arm's skinned mesh renderer through its script
    // calls, logging what it sees.
    public class SkinnedChecks : MonoBehaviour
    {
        void Start()
        {
            SkinnedMeshRenderer skin = (SkinnedMeshRenderer)GetComponent(typeof(SkinnedMeshRenderer));
            Debug.Log("skinned settings " + skin.quality + " " + skin.updateWhenOffscreen + " " + skin.skinNormals);
            Transform[] bones = skin.bones;
            Debug.Log("skinned mesh " + skin.sharedMesh.name + " bones " + bones.Length + " " + bones[0].name + " " + bones[1].name);
            skin.bones = new Transform[] { bones[0], null, bones[1] };
            Transform[] changed = skin.bones;
            Debug.Log("skinned bones " + changed.Length + " " + (changed[1] == null) + " " + changed[2].name);
            skin.bones = bones;
            skin.quality = 4;
            skin.updateWhenOffscreen = true;
            skin.skinNormals = false;
            Debug.Log("skinned changed " + skin.quality + " " + skin.updateWhenOffscreen + " " + skin.skinNormals);
            Mesh mesh = skin.sharedMesh;
            skin.sharedMesh = null;
            Debug.Log("skinned without mesh " + (skin.sharedMesh == null));
            skin.sharedMesh = mesh;
            // The bounds of the bent arm, forearm up: from x -4 to 0.5, y -0.5 to 4.
            Bounds bounds = skin.bounds;
            Debug.Log("skinned bounds " + (bounds.center.x - bounds.extents.x) + " " + (bounds.center.y + bounds.extents.y));
        }
    }

    // In a batch run, where only a script's render draws: the arm's bones
    // take it out of the camera's view and, a frame later, back into it.
    // The camera's culling must see where the bones put it.
    public class BatchSkinnedBounds : MonoBehaviour
    {
        int m_Frame;

        void Update()
        {
            if (System.Array.IndexOf(System.Environment.GetCommandLineArgs(), "-batchmode") < 0)
                return;
            ++m_Frame;
            // A frame's render skins once, so each move shows the frame after.
            if (m_Frame == 1)
            {
                Debug.Log("batch arm at start " + Shows());
                MoveBones(100);
            }
            else if (m_Frame == 2)
            {
                Debug.Log("batch arm away " + Shows());
                MoveBones(-100);
            }
            else if (m_Frame == 3)
                Debug.Log("batch arm back " + Shows());
        }

        static void MoveBones(float up)
        {
            foreach (string bone in new string[] { "Upper", "Lower" })
                GameObject.Find(bone).transform.position += new Vector3(0, up, 0);
        }

        // Whether the upper arm's red covers the point (-2, 0) of the plane
        // the camera looks at, 10 units ahead with a 60 degree view.
        static bool Shows()
        {
            Camera view = (Camera)GameObject.Find("Camera").GetComponent(typeof(Camera));
            view.Render();
            float halfWidth = 10 * Mathf.Tan(30 * Mathf.Deg2Rad) * view.aspect;
            Texture2D pixel = new Texture2D(1, 1);
            pixel.ReadPixels(new Rect((-2 / halfWidth + 1) * Screen.width / 2, Screen.height / 2, 1, 1), 0, 0);
            Color seen = pixel.GetPixel(0, 0);
            return seen.r > 0.9f && seen.g < 0.1f;
        }
    }
}
