// Preloaded into a program by scripts/time-startup: at the first frame
// presented on a window titled $FIRST_PRESENT_TITLE (any window when unset)
// writes the wall-clock time in nanoseconds to the file $FIRST_PRESENT_LOG,
// then ends the process, so that the time from start to that frame can be
// measured from outside without changing the program (and without counting
// the process's exit).
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

void SDL_RenderPresent(SDL_Renderer* renderer)
{
    static void (*real)(SDL_Renderer*);
    if (!real) real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* want = getenv("FIRST_PRESENT_TITLE");
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    const char* title = window ? SDL_GetWindowTitle(window) : "";
    if (want && strcmp(title, want)) return;
    const char* log = getenv("FIRST_PRESENT_LOG");
    FILE* out = log ? fopen(log, "w") : NULL;
    if (out) {
        fprintf(out, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        fclose(out);
    }
    _exit(0);
}
