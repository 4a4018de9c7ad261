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

// The description must parse and validate before anything is written, so a faulty one leaves
// existing output files alone. Warnings are printed but don't stop the build.
int CmdSceneBuild(int argc, char** argv)
{
    tool_scope_t scope("scene build");
    static constexpr cli_option_t options[] = {{"-o", true}, {"--keys", true}};
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, options, 1, &args, &why)) return UsageError(why);
    const char* desc_path = args.positional.empty() ? nullptr : args.positional[0].c_str();
    const char *out = args.Get("-o"), *keys = args.Get("--keys");
    if (!desc_path || !out) return UsageError(!desc_path ? "which description?" : "-o wants the scene file");
    std::vector<uint8_t> bytes;
    if (ReadPlainFile(desc_path, &bytes) != PLAIN_READ_OK) return ToolFail(std::string(desc_path) + ": cannot open");
    const std::string text(bytes.begin(), bytes.end());
    scene_desc_t desc;
    std::string error;
    // The folder of the description is the base handed to the parser: "scenes/a.txt" gives
    // "scenes", while a bare "a.txt" gives an empty parent and so ".".
    const std::string base = TextFromPath(PathFromText(desc_path).parent_path());
    // Validation runs only on a description that parsed, and both steps report through the same
    // error text.
    if (!ParseSceneDesc(text, base.empty() ? "." : base, desc, error) || !ValidateSceneDesc(desc, error))
        return ToolFail(std::string(desc_path) + ": " + error);
    for (const std::string& warning : desc.warnings) ToolSay(std::string(desc_path) + ": warning: " + warning);
    // The scene goes first. The keyframe file is written only when --keys was given and the scene
    // was written.
    if (!WriteBytes(out, WriteSceneFile(desc)) || (keys && !WriteBytes(keys, WriteKeyframeFile(desc)))) return 1;
    size_t faces = 0;
    for (const desc_object_t& o : desc.objects) faces += o.faces.size();
    std::printf("%s: %zu objects, %zu faces; camera %zu keys, target %zu keys\n", out, desc.objects.size(), faces,
                desc.camera.size(), desc.target.size());
    return 0;
}
