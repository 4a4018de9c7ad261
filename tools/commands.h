// vusk-tool commands. Each takes the arguments after the command name
// (argv[0] is the command name) and returns the process exit status: 0 done,
// 1 failed, 2 a usage error (tools/cli.h: the convention and the usage texts).
#pragma once

int CmdNew(int argc, char** argv);         // new DIR [--title T] [--date D]
int CmdImport(int argc, char** argv);      // import FILE.md [-o FILE.aua] [--dir DIR]
int CmdLint(int argc, char** argv);        // lint [--dir DIR]
int CmdProof(int argc, char** argv);       // proof [--menu] [-o DIR] [--dir DIR]
int CmdPreview(int argc, char** argv);     // preview [--dir DIR] [ARTICLE]
int CmdPaginate(int argc, char** argv);    // paginate FILE.aua [-o OUT] [--dir DIR]
int CmdPack(int argc, char** argv);        // pack [-o FILE] [--all] [--fonts] [--dir DIR | DIR]
int CmdList(int argc, char** argv);        // list FILE
int CmdExtract(int argc, char** argv);     // extract FILE [-C DIR] [NAME...]
int CmdLzrw3(int argc, char** argv);       // lzrw3 compress|decompress IN OUT
int CmdImage(int argc, char** argv);       // image FILE [-o OUT.png] [--archive F] [--8bit]
int CmdPlay(int argc, char** argv);        // play FILE.xm [--wav OUT] [--seconds N] [--sfx F]
int CmdScene(int argc, char** argv);       // scene FILE.p3d | scene build DESC -o OUT.p3d
int CmdSceneBuild(int argc, char** argv);  // scene build ...: called by CmdScene
int CmdCamera(int argc, char** argv);      // camera FILE.pkf --at T[,T...]
int CmdOutro(int argc, char** argv);       // outro [--dir D] --at T[,T...] -o DIR
int CmdGen(int argc, char** argv);         // gen ...: an issue's asset generators
int CmdTexture(int argc, char** argv);     // texture ...: procedural textures
int CmdWeb(int argc, char** argv);         // web [DIR] -o SITE [--force] | web --serve [SITE] [--port N]
