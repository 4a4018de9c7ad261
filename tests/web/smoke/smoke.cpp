// A small SDL program that shows the web build's chain works end to end: the
// page's files reach the program's file system, a blocking main loop sleeps
// through ASYNCIFY, SSE2 code runs as wasm SIMD, the software renderer's
// frame lands in the canvas, keys and clicks arrive, a tone plays and a link
// opens a tab. scripts/test-web reads its canvas and its counters.
//
// The picture is a pattern the test computes too: at (x, y) red is x + seed,
// green y, blue x + y (each modulo 256), where seed is the first byte of
// smoke.dat; every key press adds 64 to seed.
#include <SDL.h>
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#if !defined(__SSE2__)
#error "the web build compiles SSE2 code paths as wasm SIMD (-msse2 -msimd128)"
#endif
#include <emmintrin.h>

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 200;
constexpr int FRAME_MS = 16;
constexpr int TONE_HZ = 440;
constexpr int SEED_STEP = 64;
constexpr char DATA_FILE[] = "smoke.dat";
// The file starts with these bytes, then the seed.
constexpr char DATA_MAGIC[] = "SMOKE";

uint32_t pixels[WIDTH * HEIGHT];  // XRGB8888
int seed = 0;
int key_presses = 0;
int clicks = 0;
int audio_callbacks = 0;
int audio_rate = 0;
SDL_AudioDeviceID audio = 0;
long tone_phase = 0;

// The page's error box, in place of the desktop's message box.
EM_JS(void, ShowPageError, (const char* text), { vusk.showError(UTF8ToString(text)); });

// A new tab, as the magazine opens a link: never with access back to us.
EM_JS(void, OpenTab, (const char* url), { window.open(UTF8ToString(url), "_blank", "noopener"); });

// Reads the seed from DATA_FILE; false (and the page's error shown) when the
// file is missing or damaged.
bool ReadSeed()
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(DATA_FILE, ec);
    const size_t magic_len = sizeof DATA_MAGIC - 1;
    if (ec || size != magic_len + 1) {
        ShowPageError(
            (std::string(DATA_FILE) + ": missing or not " + std::to_string(magic_len + 1) + " bytes").c_str());
        return false;
    }
    char data[sizeof DATA_MAGIC] = {};
    std::ifstream in(DATA_FILE, std::ios::binary);
    in.read(data, sizeof data);
    if (!in || std::string(data, magic_len) != DATA_MAGIC) {
        ShowPageError((std::string(DATA_FILE) + ": damaged (no " + DATA_MAGIC + " signature)").c_str());
        return false;
    }
    seed = static_cast<uint8_t>(data[magic_len]);
    return true;
}

// Four pixels a step, as the magazine's packed paths do.
void DrawPattern()
{
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    for (int y = 0; y < HEIGHT; ++y) {
        const __m128i green = _mm_slli_epi32(_mm_set1_epi32(y & 0xFF), 8);
        for (int x = 0; x < WIDTH; x += 4) {
            const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x), lane);
            const __m128i red = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(xs, _mm_set1_epi32(seed)), low_byte), 16);
            const __m128i blue = _mm_and_si128(_mm_add_epi32(xs, _mm_set1_epi32(y)), low_byte);
            const __m128i rgb = _mm_or_si128(_mm_or_si128(red, green), blue);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&pixels[y * WIDTH + x]), rgb);
        }
    }
}

// A square wave at TONE_HZ, quiet.
void ToneCallback(void*, Uint8* stream, int len)
{
    ++audio_callbacks;
    auto* out = reinterpret_cast<int16_t*>(stream);
    const int samples = len / static_cast<int>(sizeof(int16_t));
    const long half_period = audio_rate / (2 * TONE_HZ);
    for (int i = 0; i < samples; ++i, ++tone_phase) out[i] = (tone_phase / half_period) % 2 ? 2000 : -2000;
}

// Sound starts on the first key: browsers allow audio only after a gesture.
void StartTone()
{
    if (audio) return;
    SDL_AudioSpec want = {};
    SDL_AudioSpec have = {};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = ToneCallback;
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!audio) {
        std::fprintf(stderr, "smoke: no sound: %s\n", SDL_GetError());
        return;
    }
    audio_rate = have.freq;
    SDL_PauseAudioDevice(audio, 0);
}

}  // namespace

// What the test reads through the page (Module._smoke_state(n)).
extern "C" EMSCRIPTEN_KEEPALIVE int smoke_state(int which)
{
    switch (which) {
    case 0:
        return key_presses;
    case 1:
        return clicks;
    case 2:
        return audio_callbacks;
    case 3:
        return seed;
    default:
        return -1;
    }
}

int main()
{
    if (!ReadSeed()) return 1;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        ShowPageError(SDL_GetError());
        return 1;
    }
    // The software renderer: the canvas gets exactly the frame's bytes, and
    // no GPU is needed.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_Window* window = SDL_CreateWindow("smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WIDTH, HEIGHT, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT)
                 : nullptr;
    if (!texture) {
        ShowPageError(SDL_GetError());
        return 1;
    }
    DrawPattern();
    bool changed = true;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN && !event.key.repeat) {
                ++key_presses;
                seed = (seed + SEED_STEP) & 0xFF;
                DrawPattern();
                changed = true;
                StartTone();
            } else if (event.type == SDL_MOUSEBUTTONDOWN) {
                ++clicks;
                OpenTab("opened.html?from=smoke");
            }
        }
        // As the magazine does, a picture that stands is not presented again:
        // the canvas keeps it.
        if (changed) {
            SDL_UpdateTexture(texture, nullptr, pixels, WIDTH * sizeof(uint32_t));
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            changed = false;
        }
        SDL_Delay(FRAME_MS);  // gives the browser its turn (ASYNCIFY)
    }
}
