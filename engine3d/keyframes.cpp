/*
 * Turns keyed values into smooth curves over time, for a camera path read from a file and for the
 * six channels of scene objects. Both take one route: durations are summed into key times,
 * SplineSetup stores a second derivative per key, and SplineEval reads those tables at a given
 * time. So a load or SetupObjectTracks must come before the Eval calls. Camera and target keep
 * separate key counts and times.
 */
#include "engine3d/keyframes.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/bytes.h"
#include "engine3d/scene.h"

namespace {

constexpr float PI = 3.14159265f;

// Reads `n` floats into dst.
void ReadFloats(byte_reader_t& rd, float* dst, int n)
{
    for (int i = 0; i < n; i++) dst[i] = rd.F32();
}

// KeyframesLoadProblem hands out this buffer itself, so text a caller holds by pointer changes
// with the next load.
char load_problem[128];

// Prints a loader diagnostic (a format ending in "\n") and keeps it, without
// the line break, for KeyframesLoadProblem.
__attribute__((format(printf, 1, 2))) void Problem(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(load_problem, sizeof load_problem, format, args);
    va_end(args);
    std::fputs(load_problem, stdout);
    load_problem[std::strcspn(load_problem, "\n")] = 0;
}

bool DurationsOk(const float* dur, int n)
{
    // Starts at 1 because AccumulateTimes ignores dur[0]; the test keeps key times from running
    // backwards.
    for (int i = 1; i < n; i++)
        if (!std::isfinite(dur[i]) || dur[i] < 0.0f) return false;
    return true;
}

void AccumulateTimes(float* time, const float* dur, int n)
{
    // Durations {9, 2, 3} give times 0, 2, 5.
    time[0] = 0.0f;
    for (int i = 1; i < n; i++) time[i] = time[i - 1] + dur[i];
}

}  // namespace

void SplineSetup(int n, spline_t* c, const float* t, const float* y)
{
    if (n <= 0) return;
    for (int i = 0; i < n; i++) c[i] = spline_t{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 1; i <= n - 2; i++) c[i].d = 2.0f * (t[i + 1] - t[i - 1]);
    for (int i = 0; i <= n - 2; i++) c[i].h = t[i + 1] - t[i];
    for (int i = 1; i <= n - 2; i++) c[i].r = 6.0f * ((y[i + 1] - y[i]) / c[i].h - (y[i] - y[i - 1]) / c[i - 1].h);
    c[0].m = 0.0f;
    c[n - 1].m = 0.0f;
    // Forward elimination: each row is reduced with the already reduced row before it, so the loop
    // must run upwards.
    for (int i = 1; i <= n - 3; i++) {
        c[i + 1].d -= c[i].h * c[i].h / c[i].d;
        c[i + 1].r -= c[i].r * c[i].h / c[i].d;
    }
    // Back substitution runs down from the fixed zero at the last key. Times 0, 1, 2 with values
    // 0, 1, 0 give d = 4, r = -12 and m = -3 at the middle key.
    for (int i = n - 2; i >= 1; i--) c[i].m = (c[i].r - c[i].h * c[i + 1].m) / c[i].d;
}

float SplineEval(int n, const spline_t* c, const float* t, const float* y, float x)
{
    if (n <= 0) return 0.0f;
    if (n == 1) return y[0];
    if (x > t[n - 1]) x = t[n - 1];
    // x <= t[n-1] (or NaN) now, so the walk stops at segment n-2 at the latest.
    int k = 0;
    while (k < n - 2 && x > t[k + 1]) k++;
    if (c[k].h == 0.0f) return y[0];
    // The weights a and b blend the segment's two keys, and the cubic terms add the bend. With
    // those same keys, x = 0.5 gives 0.5 + 0.1875 = 0.6875.
    float a = (x - t[k]) / c[k].h;
    float b = 1.0f - a;
    return ((b * b * b - b) * c[k].m + (a * a * a - a) * c[k + 1].m) * (c[k].h * c[k].h) / 6.0f + a * y[k + 1] +
           b * y[k];
}

int LoadKeyframesFromMemory(campath_t* p, std::span<const uint8_t> file)
{
    load_problem[0] = 0;
    byte_reader_t rd{file};
    // The fifth byte stays 0 and ends the string for the message. A file under four bytes reads as
    // zeros and is reported as a bad type.
    char magic[5] = {};
    rd.Take(magic, 4);
    bool with_roll;
    if (!std::memcmp(magic, "ZOK2", 4)) {
        with_roll = true;
    } else if (!std::memcmp(magic, "ZOKF", 4)) {
        with_roll = false;
    } else {
        Problem("bad type! [%s]\n", magic);
        return 0;
    }
    p->camkeys = rd.I32();
    if (!rd.failed && (p->camkeys < 1 || p->camkeys > MAX_KEYS)) {
        Problem("- bad number of camera keys! (%i)\n", static_cast<int>(p->camkeys));
        p->camkeys = 0;
        return 0;
    }
    // After a failed read the count is 0, so the array reads do nothing and the file is reported
    // as too short further down.
    int n = rd.failed ? 0 : p->camkeys;
    ReadFloats(rd, p->x, n);
    ReadFloats(rd, p->y, n);
    ReadFloats(rd, p->z, n);
    ReadFloats(rd, p->dur, n);
    p->tgtkeys = rd.I32();
    if (!rd.failed && (p->tgtkeys < 1 || p->tgtkeys > MAX_KEYS)) {
        Problem("- bad number of target keys! (%i)\n", static_cast<int>(p->tgtkeys));
        p->tgtkeys = 0;
        return 0;
    }
    int m = rd.failed ? 0 : p->tgtkeys;
    ReadFloats(rd, p->tx, m);
    ReadFloats(rd, p->ty, m);
    ReadFloats(rd, p->tz, m);
    if (with_roll) {
        ReadFloats(rd, p->roll, m);  // roll precedes tdur in "ZOK2"
        ReadFloats(rd, p->tdur, m);
    } else {
        ReadFloats(rd, p->tdur, m);
        for (int i = 0; i < m; i++) p->roll[i] = 0.0f;
    }
    if (rd.failed) {
        Problem("- keyframe file too short!\n");
        return 0;
    }
    if (!DurationsOk(p->dur, n) || !DurationsOk(p->tdur, m)) {
        Problem("- bad key duration!\n");
        return 0;
    }
    AccumulateTimes(p->time, p->dur, n);
    SplineSetup(n, p->coef_x, p->time, p->x);
    SplineSetup(n, p->coef_y, p->time, p->y);
    SplineSetup(n, p->coef_z, p->time, p->z);
    AccumulateTimes(p->ttime, p->tdur, m);
    SplineSetup(m, p->coef_tx, p->ttime, p->tx);
    SplineSetup(m, p->coef_ty, p->ttime, p->ty);
    SplineSetup(m, p->coef_tz, p->ttime, p->tz);
    SplineSetup(m, p->coef_roll, p->ttime, p->roll);
    // Both counts are at least 1 here, since failed reads and bad counts have already returned.
    p->end = p->time[n - 1] > p->ttime[m - 1] ? p->time[n - 1] : p->ttime[m - 1];
    return 1;
}

int LoadKeyframes(campath_t* path, const char* name)
{
    // Cleared here too, because a file that does not open returns before the parser can drop the
    // previous message.
    load_problem[0] = 0;
    std::vector<uint8_t> file;
    if (!ReadDataFile(name, &file)) return 0;
    return LoadKeyframesFromMemory(path, file);
}

const char* KeyframesLoadProblem() { return load_problem; }

float SetupObjectTracks(zo3d_t* scene)
{
    float end = 0.0f;
    int count = SceneCount(*scene);
    for (int i = 0; i < count; i++) {
        object3d_t& o = scene->objects[i];
        if (o.keys <= 0 || !o.time) continue;
        AccumulateTimes(o.time, o.dur, o.keys);
        for (int c = 0; c < 6; c++) SplineSetup(o.keys, o.coef[c], o.time, o.chan[c]);
        if (o.time[o.keys - 1] > end) end = o.time[o.keys - 1];
    }
    return end;
}

track6_t EvalObjectTrack(const object3d_t& o, float t)
{
    track6_t out{};
    if (o.keys <= 0 || !o.time) return out;
    for (int c = 0; c < 6; c++) out[c] = SplineEval(o.keys, o.coef[c], o.time, o.chan[c], t);
    return out;
}

float Heading(float a, float b)
{
    if (a == 0.0f) return b > 0.0f ? HALF_PI : -HALF_PI;
    // atan covers only the half plane a > 0, so a negative a is turned by PI: (-1, -1) gives 0.785
    // + 3.142 = 3.927.
    if (a > 0.0f) return std::atan(b / a);
    return std::atan(b / a) + PI;
}

track6_t EvalCamera(const campath_t& p, float t)
{
    int n = p.camkeys, m = p.tgtkeys;
    float tc = (n > 0 && t > p.time[n - 1]) ? p.time[n - 1] : t;
    float X = SplineEval(n, p.coef_x, p.time, p.x, tc);
    float Y = SplineEval(n, p.coef_y, p.time, p.y, tc);
    float Z = SplineEval(n, p.coef_z, p.time, p.z, tc);
    float tt = (m > 0 && t > p.ttime[m - 1]) ? p.ttime[m - 1] : t;
    float TX = SplineEval(m, p.coef_tx, p.ttime, p.tx, tt);
    float TY = SplineEval(m, p.coef_ty, p.ttime, p.ty, tt);
    float TZ = SplineEval(m, p.coef_tz, p.ttime, p.tz, tt);
    float R = SplineEval(m, p.coef_roll, p.ttime, p.roll, tt);
    // The vector runs from target to camera. An offset of (0, 3, 4) gives hd = 4, pitch =
    // -atan(0.75) = -0.644 and yaw = PI.
    float dx = X - TX, dy = Y - TY, dz = Z - TZ;
    float hd = std::sqrt(dx * dx + dz * dz);
    float pitch = -std::atan(dy / hd);
    float yaw = Heading(dx, dz) + HALF_PI;
    return {-X, -Y, -Z, pitch, yaw, R};
}
