// The yardstick of scripts/measure-latency: a 640 x 480 SDL window that
// shows a frame the way the magazine does (a streaming texture) and, on every
// key, fills it with another colour and presents it at once.
#include <SDL.h>
#include <stdint.h>
#include <string.h>

int main(void)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("Vusk", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : NULL;
    SDL_Texture* frame =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 480) : NULL;
    if (!frame) return 1;
    uint8_t shade = 0;
    int redraw = 1;
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) return 0;
            if (e.type == SDL_KEYDOWN) {
                shade += 40;
                redraw = 1;
            }
        }
        if (redraw) {
            void* pixels;
            int pitch;
            if (SDL_LockTexture(frame, NULL, &pixels, &pitch) != 0) return 1;
            memset(pixels, shade, (size_t)pitch * 480);
            SDL_UnlockTexture(frame);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, frame, NULL, NULL);
            SDL_RenderPresent(renderer);
            redraw = 0;
        } else {
            SDL_Delay(1);
        }
    }
}
