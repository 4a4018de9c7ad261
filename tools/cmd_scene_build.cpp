// vusk-tool scene build DESC -o OUT.p3d [--keys OUT.pkf]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/bytes.h"
#include "platform/paths.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/gen.h"
#include "tools/scene_desc.h"

int CmdSceneBuild(int argc, char** argv)
{
    const char *desc_path = nullptr, *out = nullptr, *keys = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--keys") && i + 1 < argc)
            keys = argv[++i];
        else if (!desc_path && argv[i][0] != '-')
            desc_path = argv[i];
        else
            return UsageError("scene", std::string("build: unexpected argument '") + argv[i] + "'");
    }
    if (!desc_path || !out)
        return UsageError("scene", !desc_path ? "build: which description?" : "build: -o wants the scene file");
    std::vector<uint8_t> bytes;
    if (ReadPlainFile(desc_path, &bytes) != PLAIN_READ_OK) {
        std::fprintf(stderr, "scene build: %s: cannot open\n", desc_path);
        return 1;
    }
    const std::string text(bytes.begin(), bytes.end());
    scene_desc_t desc;
    std::string error;
    const std::string base = TextFromPath(PathFromText(desc_path).parent_path());
    if (!ParseSceneDesc(text, base.empty() ? "." : base, desc, error) || !ValidateSceneDesc(desc, error)) {
        std::fprintf(stderr, "scene build: %s: %s\n", desc_path, error.c_str());
        return 1;
    }
    for (const std::string& warning : desc.warnings)
        std::fprintf(stderr, "scene build: %s: warning: %s\n", desc_path, warning.c_str());
    if (!WriteBytes(out, WriteSceneFile(desc)) || (keys && !WriteBytes(keys, WriteKeyframeFile(desc)))) return 1;
    size_t faces = 0;
    for (const desc_object_t& o : desc.objects) faces += o.faces.size();
    std::printf("%s: %zu objects, %zu faces; camera %zu keys, target %zu keys\n", out, desc.objects.size(), faces,
                desc.camera.size(), desc.target.size());
    return 0;
}
