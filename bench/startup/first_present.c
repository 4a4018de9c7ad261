// Preloaded into a program by scripts/time-startup: ends the process at once
// after the first frame presented on a window titled $FIRST_PRESENT_TITLE
// (any window when unset), so that the time from start to that frame can be
// measured from outside without changing the program.
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void SDL_RenderPresent(SDL_Renderer* renderer)
{
    static void (*real)(SDL_Renderer*);
    if (!real) real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    const char* want = getenv("FIRST_PRESENT_TITLE");
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    const char* title = window ? SDL_GetWindowTitle(window) : "";
    if (!want || !strcmp(title, want)) _exit(0);
}
