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
}
