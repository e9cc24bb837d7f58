using MivraEngine;

// Spins in place and is collected when the player comes near.
public class Pickup : MonoBehaviour
{
    public float spinSpeed = 45.0f;
    public float reach = 1.0f;
    public AudioClip sound;

    void Update()
    {
        transform.Rotate(Vector3.up * spinSpeed * Time.deltaTime, Space.World);
        transform.RotateAround(Vector3.zero, Vector3.up, 10 * Time.deltaTime);
        PlayerController player = (PlayerController)FindObjectOfType(typeof(PlayerController));
        if (player == null || Vector3.Distance(player.transform.position, transform.position) > reach)
            return;
        if (sound != null)
            AudioSource.PlayClipAtPoint(sound, transform.position);
        print("picked up " + name);
        Destroy(gameObject);
    }

    void OnDrawGizmos()
    {
        Gizmos.color = Color.yellow;
        Gizmos.DrawWireSphere(transform.position, reach);
    }
}
