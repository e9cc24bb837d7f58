using MivraEngine;

// Watches for the player along its line of sight, marks what it sees and
// tints its light.
public class Sentry : MonoBehaviour
{
    public LayerMask blockingLayers = -1;
    public float range = 10.0f;
    public Texture2D palette;

    void Start()
    {
        Light lamp = GetComponent<Light>();
        if (lamp != null)
        {
            lamp.type = LightType.Spot;
            lamp.shadows = LightShadows.Hard;
            Color32 warm = new Color32(255, 200, 120, 255);
            lamp.color = warm;
        }
        if (palette != null)
        {
            Color[] corner = palette.GetPixels(0, 0, 2, 2);
            palette.SetPixels(0, 0, 2, 2, corner);
        }
        AudioSource voice = GetComponent<AudioSource>();
        if (voice != null)
            voice.rolloffMode = AudioRolloffMode.Linear;
    }

    void Update()
    {
        PlayerController player = (PlayerController)FindObjectOfType(typeof(PlayerController));
        if (player == null)
            return;
        Vector3 eye = transform.position;
        Vector3 target = player.transform.position;
        if (Vector3.Distance(eye, target) > range)
            return;
        bool blocked = Physics.Linecast(eye, target, blockingLayers);
        Debug.DrawLine(eye, target, blocked ? Color.red : Color.green);
        Debug.DrawRay(eye, transform.forward);
    }
}
