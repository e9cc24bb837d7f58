using MivraEngine;

// Walks with the arrow keys, turns with A and D, jumps with space.
public class PlayerController : MonoBehaviour
{
    public float speed = 4.0f;
    public float turnSpeed = 90.0f;
    public float jumpSpeed = 5.0f;

    Rigidbody body;
    Transform cachedTransform;

    void Awake()
    {
        cachedTransform = transform;
        body = GetComponent<Rigidbody>();
    }

    void Update()
    {
        Vector3 move = Vector3.zero;
        if (Input.GetKey(KeyCode.Up))
            move += cachedTransform.forward;
        if (Input.GetKey(KeyCode.Down))
            move -= cachedTransform.forward;
        if (Input.GetKey(KeyCode.Right))
            move += cachedTransform.right;
        if (Input.GetKey(KeyCode.Left))
            move -= cachedTransform.right;
        cachedTransform.Translate(move * speed * Time.deltaTime, Space.World);

        if (Input.GetKey(KeyCode.D))
            cachedTransform.Rotate(0, turnSpeed * Time.deltaTime, 0);
        if (Input.GetKey(KeyCode.A))
            cachedTransform.Rotate(Vector3.up, -turnSpeed * Time.deltaTime, Space.Self);

        if (Input.GetKeyDown(KeyCode.Space) && body != null)
            body.velocity = cachedTransform.up * jumpSpeed;
    }
}
