// Preloaded into a program by scripts/measure-latency: presses keys into the
// program's SDL event queue at set times and logs, for each, the time from
// the press to the first presented frame that differs from the one on screen
// when the key was pressed. The program itself is unchanged.
//
//   KEY_LATENCY_KEYS  keys and times: "Return@1000,Right@2000" (SDL key names;
//                     milliseconds after the program's first present)
//   KEY_LATENCY_LOG   the log file: one "NAME MILLISECONDS" line a key, then
//                     "done" after the last
//
// Each press comes a random part of a 60 Hz refresh later than its time, so
// the presses fall on every phase of the program's frame cadence. A frame's
// picture is known from the texture the program locked and filled (or
// updated) before presenting it.
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { MAX_KEYS = 256, REFRESH_US = 16667 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static uint64_t shown;       // hash of the picture on screen
static uint64_t filled;      // hash of the picture last put into a texture
static void* locked_pixels;  // the texture lock being filled
static int locked_pitch;
static int first_presented;  // the program has presented once
static double first_present_ms;
static int pending = -1;  // the key waiting for its frame, or -1
static double pending_ms;
static uint64_t pending_shown;
static FILE* out;

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static uint64_t Hash(const void* pixels, int pitch, int rows)
{
    uint64_t h = 1469598103934665603ull;
    const uint8_t* p = pixels;
    for (int y = 0; y < rows; y++, p += pitch) {
        const uint64_t* q = (const uint64_t*)p;
        for (int i = 0; i < pitch / 8; i++) h = (h ^ q[i]) * 1099511628211ull;
    }
    return h;
}

struct press_t {
    SDL_Keycode key;
    char name[32];
    double at_ms;
};
static struct press_t keys[MAX_KEYS];
static int key_count;

static void* Presser(void* arg)
{
    (void)arg;
    while (!__atomic_load_n(&first_presented, __ATOMIC_ACQUIRE)) usleep(1000);
    srand((unsigned)getpid());
    for (int k = 0; k < key_count; k++) {
        const double due = first_present_ms + keys[k].at_ms + (double)(rand() % REFRESH_US) / 1e3;
        while (NowMs() < due) usleep(200);
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = keys[k].key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(keys[k].key);
        pthread_mutex_lock(&lock);
        if (pending >= 0) fprintf(out, "%s -\n", keys[pending].name);  // never changed the picture
        pending = k;
        pending_ms = NowMs();
        pending_shown = shown;
        pthread_mutex_unlock(&lock);
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    usleep(1000000);
    pthread_mutex_lock(&lock);
    if (pending >= 0) fprintf(out, "%s -\n", keys[pending].name);
    fprintf(out, "done\n");
    fflush(out);
    pthread_mutex_unlock(&lock);
    return NULL;
}

__attribute__((constructor)) static void Start(void)
{
    const char* wanted = getenv("KEY_LATENCY_KEYS");
    const char* log = getenv("KEY_LATENCY_LOG");
    if (!wanted || !log || !(out = fopen(log, "w"))) return;
    char copy[4096];
    snprintf(copy, sizeof copy, "%s", wanted);
    for (char* item = strtok(copy, ","); item && key_count < MAX_KEYS; item = strtok(NULL, ",")) {
        char* at = strchr(item, '@');
        if (!at) continue;
        *at = 0;
        struct press_t* k = &keys[key_count++];
        snprintf(k->name, sizeof k->name, "%s", item);
        k->key = SDL_GetKeyFromName(item);
        k->at_ms = atof(at + 1);
    }
    pthread_t thread;
    pthread_create(&thread, NULL, Presser, NULL);
    pthread_detach(thread);
}

int SDL_LockTexture(SDL_Texture* texture, const SDL_Rect* rect, void** pixels, int* pitch)
{
    static int (*real)(SDL_Texture*, const SDL_Rect*, void**, int*);
    if (!real) real = (int (*)(SDL_Texture*, const SDL_Rect*, void**, int*))dlsym(RTLD_NEXT, "SDL_LockTexture");
    const int r = real(texture, rect, pixels, pitch);
    locked_pixels = r == 0 ? *pixels : NULL;
    locked_pitch = r == 0 ? *pitch : 0;
    return r;
}

void SDL_UnlockTexture(SDL_Texture* texture)
{
    static void (*real)(SDL_Texture*);
    if (!real) real = (void (*)(SDL_Texture*))dlsym(RTLD_NEXT, "SDL_UnlockTexture");
    int h = 0;
    if (locked_pixels && SDL_QueryTexture(texture, NULL, NULL, NULL, &h) == 0)
        filled = Hash(locked_pixels, locked_pitch, h);
    locked_pixels = NULL;
    real(texture);
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch)
{
    static int (*real)(SDL_Texture*, const SDL_Rect*, const void*, int);
    if (!real) real = (int (*)(SDL_Texture*, const SDL_Rect*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateTexture");
    int h = 0;
    if (pixels && SDL_QueryTexture(texture, NULL, NULL, NULL, &h) == 0)
        filled = Hash(pixels, pitch, rect ? rect->h : h);
    return real(texture, rect, pixels, pitch);
}

void SDL_RenderPresent(SDL_Renderer* renderer)
{
    static void (*real)(SDL_Renderer*);
    if (!real) real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    const double now = NowMs();
    pthread_mutex_lock(&lock);
    shown = filled;
    if (pending >= 0 && shown != pending_shown) {
        fprintf(out, "%s %.2f\n", keys[pending].name, now - pending_ms);
        fflush(out);
        pending = -1;
    }
    pthread_mutex_unlock(&lock);
    if (!first_presented) {
        first_present_ms = now;
        __atomic_store_n(&first_presented, 1, __ATOMIC_RELEASE);
    }
}
