// The old rasteriser: the edge walk and the span fillers as they were before
// the lean walk and the vector fillers. It is the reference that the path
// tests and the fuzzer compare every product path with, byte for byte, and
// the baseline that the benchmarks time the product against. Only test
// programs, benchmarks and fuzzers link it; the program draws without it.
//
// Once set, it draws through the product's own entry points (raster/raster.h)
// in place of the product's walk and fillers. Switching costs one call, so a
// benchmark can run the old and the new rasteriser side by side in one
// process, round by round.
#pragma once
#include <vector>

#include "raster/raster.h"

// One way to draw: the old rasteriser, or one of the product's code paths.
struct draw_path_t {
    bool legacy = false;                        // the old rasteriser; `path` is then unused
    raster_path_t path = raster_path_t::Plain;  // otherwise this product path
    bool operator==(const draw_path_t&) const = default;
};

inline constexpr draw_path_t LEGACY_PATH{true};
inline constexpr int DRAW_PATHS = 1 + RASTER_PATHS;  // the old rasteriser and every product path

// Draw path `index` in 0 .. DRAW_PATHS - 1: the old rasteriser first, then the
// product paths in the order of raster_path_t, whether the processor runs
// them or not.
draw_path_t DrawPathAt(int index);

// The old rasteriser always; a product path when RasterPathSupported says so.
bool DrawPathSupported(draw_path_t p);

// The draw paths this processor runs, the old rasteriser first (the reference).
std::vector<draw_path_t> SupportedDrawPaths();

// "legacy", or the product path's RasterPathName.
const char* DrawPathName(draw_path_t p);

// Draws with `p` from now on: the old rasteriser stays in place until the
// next SetDrawPath or SetRasterPath. An unsupported path is refused (false)
// and the current one stays.
bool SetDrawPath(draw_path_t p);

// The path that draws now.
draw_path_t CurrentDrawPath();
