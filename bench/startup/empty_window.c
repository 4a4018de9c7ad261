// The yardstick of scripts/time-startup: an empty 640 x 480 SDL window with
// a renderer that presents one frame. By default the frame is a black
// 640 x 480 picture in a streaming texture, the way the magazine shows its
// frames; with the argument "clear" it only clears the window and presents.
#include <SDL.h>
#include <string.h>

int main(int argc, char** argv)
{
    const int clear_only = argc > 1 && !strcmp(argv[1], "clear");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("Vusk", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    if (!window) return 1;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return 1;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (!clear_only) {
        SDL_Texture* frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
        void* pixels;
        int pitch;
        if (!frame || SDL_LockTexture(frame, NULL, &pixels, &pitch) != 0) return 1;
        memset(pixels, 0, (size_t)pitch * 480);
        SDL_UnlockTexture(frame);
        SDL_RenderCopy(renderer, frame, NULL, NULL);
    }
    SDL_RenderPresent(renderer);
    SDL_Quit();
    return 0;
}
