using MivraEngine;

// Trails the target at a distance, eases towards it and looks at it.
public class FollowCamera : MonoBehaviour
{
    public Transform target;
    public float distance = 6.0f;
    public float height = 2.0f;
    public float smoothTime = 0.3f;
    public float maxSpeed = 20.0f;

    Vector3 velocity;

    void Start()
    {
        if (target == null)
        {
            PlayerController player = (PlayerController)FindObjectOfType(typeof(PlayerController));
            if (player != null)
                target = player.transform;
        }
        Camera view = GetComponent<Camera>();
        if (view != null)
            view.clearFlags = CameraClearFlags.SolidColor;
    }

    void LateUpdate()
    {
        if (target == null)
            return;
        Vector3 wanted = target.position - target.forward * distance + Vector3.up * height;
        Vector3 position = transform.position;
        position.x = Mathf.SmoothDamp(position.x, wanted.x, ref velocity.x, smoothTime, maxSpeed);
        position.y = Mathf.SmoothDamp(position.y, wanted.y, ref velocity.y, smoothTime, maxSpeed);
        position.z = Mathf.SmoothDamp(position.z, wanted.z, ref velocity.z, smoothTime, maxSpeed);
        transform.position = position;
        transform.LookAt(target, Vector3.up);
    }
}
