/* Posts window-system input events into the player's own event queue, so
   that a batch-mode test game receives keys and buttons as a window would
   give them. Each call answers 1 when the event was queued. */
#include <SDL2/SDL.h>

int MivraPushKey(int scancode, int down)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = (SDL_Scancode)scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode((SDL_Scancode)scancode);
    return SDL_PushEvent(&event) == 1;
}

int MivraPushMouseButton(int button, int down)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.button = (Uint8)button;
    event.button.clicks = 1;
    return SDL_PushEvent(&event) == 1;
}

int MivraPushMouseButtonAt(int button, int down, int x, int y)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.button = (Uint8)button;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return SDL_PushEvent(&event) == 1;
}

int MivraPushText(const char* text)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
    return SDL_PushEvent(&event) == 1;
}

int MivraPushMouseMotion(int x, int y, int xrel, int yrel, int leftHeld)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.state = leftHeld ? SDL_BUTTON_LMASK : 0;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    return SDL_PushEvent(&event) == 1;
}
