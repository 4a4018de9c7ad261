// The loose-file lookup's cost on a folder shaped like the sample issue's
// (the archive, fonts and music beside it, no sub-folders), beside one
// listing of that folder: a name that is missing (as every texture lookup of
// a face without a texture name is), a name found in another letter case, and
// the scene loader's pattern (thousands of lookups of a few names) with and
// without a load mark. The counter "listings" is folder listings per lookup.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct folder_t {
    support::temp_folder_t dir{"vusk-bench-lookup", true};
    folder_t()
    {
        for (const char* family : {"mono", "serif", "verdana"})
            for (const char* style : {"", "B", "I", "Z"})
                std::fclose(std::fopen((std::string(family) + style + ".TTF").c_str(), "wb"));
        for (const char* name : {"vusk.dat", "vusk.xm", "colophon.txt", "Stars.BMP"})
            std::fclose(std::fopen(name, "wb"));
        pfsetarchive("none.dat");
    }
};

folder_t& Folder()
{
    static folder_t f;
    return f;
}

void Listings(benchmark::State& state, uint64_t before, int64_t lookups)
{
    state.counters["listings"] = double(pffolderlistings() - before) / double(lookups);
}

void BM_ListFolderOnce(benchmark::State& state)
{
    Folder();
    std::vector<std::string> names;
    for (auto _ : state) benchmark::DoNotOptimize(FilesListFolder("", &names));
}

// One name looked up over and over, with or without a load mark: ".bmp" is
// missing, "stars.bmp" is found as "Stars.BMP".
void BM_Lookup(benchmark::State& state, const char* name)
{
    Folder();
    const bool in_load = state.range(0);
    const uint64_t before = pffolderlistings();
    if (in_load) pfbeginload();
    for (auto _ : state) pfclose(pfopen(name, "rb"));
    if (in_load) pfendload();
    Listings(state, before, int64_t(state.iterations()));
}

// What the outro scene's load asks for: per face a texture and a map, most
// faces with empty names (".bmp", then ".BMP" and ".JPG"), a few real ones.
void BM_SceneLoadPattern(benchmark::State& state)
{
    Folder();
    const bool in_load = state.range(0);
    constexpr int FACES = 1000;
    const uint64_t before = pffolderlistings();
    for (auto _ : state) {
        if (in_load) pfbeginload();
        for (int i = 0; i < FACES; i++)
            for (const char* name : {".bmp", ".BMP", ".JPG", i % 100 ? ".bmp" : "stars.bmp"})
                pfclose(pfopen(name, "rb"));
        if (in_load) pfendload();
    }
    Listings(state, before, int64_t(state.iterations()) * FACES * 4);
}

BENCHMARK(BM_ListFolderOnce);
BENCHMARK_CAPTURE(BM_Lookup, missing, ".bmp")->Arg(0)->Arg(1)->ArgName("in_load");
BENCHMARK_CAPTURE(BM_Lookup, other_case, "stars.bmp")->Arg(0)->Arg(1)->ArgName("in_load");
BENCHMARK(BM_SceneLoadPattern)->Arg(0)->Arg(1)->ArgName("in_load")->Unit(benchmark::kMillisecond);

}  // namespace
