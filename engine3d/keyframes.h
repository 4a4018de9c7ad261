// Keyframe tracks: natural cubic splines through keyed values, the camera path
// (".pkf" files, magic "ZOK2" or "ZOKF") and the object tracks of a scene.
// Time is scene time: one unit is five ticks of the music-player clock.
#pragma once
#include <array>
#include <cstdint>
#include <span>

struct object3d_t;
struct zo3d_t;

inline constexpr int MAX_KEYS = 100;  // keys per camera channel; key counts lie in 1 .. MAX_KEYS

// Spline record of one key (16 bytes): d and r are working values of the
// tridiagonal solve, h the length of the segment to the next key, m the second
// derivative of the curve at this key.
struct spline_t {
    float d, h, r, m;
};

// The camera path: camera position keys and, independently, target position
// and roll keys. Positions in world units, roll in radians, times in scene time.
struct campath_t {
    int32_t camkeys;  // 1 .. MAX_KEYS after a successful load
    float x[MAX_KEYS], y[MAX_KEYS], z[MAX_KEYS];
    float dur[MAX_KEYS];  // dur[i]: time from key i-1 to key i; dur[0] unused
    spline_t coef_x[MAX_KEYS], coef_y[MAX_KEYS], coef_z[MAX_KEYS];
    float time[MAX_KEYS];  // time[0] = 0, time[i] = time[i-1] + dur[i]
    int32_t tgtkeys;       // 1 .. MAX_KEYS after a successful load
    float tx[MAX_KEYS], ty[MAX_KEYS], tz[MAX_KEYS];
    float tdur[MAX_KEYS];
    float roll[MAX_KEYS];  // all 0 for "ZOKF" files
    spline_t coef_tx[MAX_KEYS], coef_ty[MAX_KEYS], coef_tz[MAX_KEYS], coef_roll[MAX_KEYS];
    float ttime[MAX_KEYS];
    float end;  // later of time[camkeys-1] and ttime[tgtkeys-1]
};

// Six track values in the order SetCamera / PushObject take them:
// translation x, y, z, then the angles a, b, c in radians.
using track6_t = std::array<float, 6>;

// Reads a keyframe file through the data archive into *path and sets up its
// splines. 1 on success; 0 when the file does not open (quietly), has an
// unknown magic ("bad type! [%s]\n"), or is malformed (a "- " line: key counts
// outside 1 .. MAX_KEYS, a truncated file, a negative or non-finite duration).
int LoadKeyframes(campath_t* path, const char* name);

// The same on the bytes of a keyframe file (owned by the caller).
int LoadKeyframesFromMemory(campath_t* path, std::span<const uint8_t> file);

// The diagnostic line the latest load printed, without its line break ("bad
// type! [...]", "- keyframe file too short!", ...); "" when it printed none
// (a success, or a file that did not open).
const char* KeyframesLoadProblem();

// Fills c[0 .. n-1] for the channel of n keys with times t and values y
// (natural spline: second derivatives zero at both ends).
void SplineSetup(int n, spline_t* c, const float* t, const float* y);

// The channel's value at time x; holds the last key's value after the last
// key and extrapolates the first segment before the first key.
float SplineEval(int n, const spline_t* c, const float* t, const float* y, float x);

// For every object with a track: its time array and six spline tables.
// Returns the largest last key time over those objects, 0 when none has a track.
float SetupObjectTracks(zo3d_t* scene);

// The object's six track values at time t; six zeros without a track.
// Needs SetupObjectTracks first.
track6_t EvalObjectTrack(const object3d_t& obj, float t);

// The camera at time t: -X, -Y, -Z (negated camera position), pitch, yaw, roll.
track6_t EvalCamera(const campath_t& path, float t);

// Direction of the plane vector (a, b) in radians, -pi/2 .. 3pi/2.
float Heading(float a, float b);

// A quarter turn in radians, as the engine writes it (a yaw that faces a
// target is its Heading plus this).
inline constexpr float HALF_PI = 1.5707963f;
