// A static file server for the web build, bound to 127.0.0.1: a site folder
// for a look in the browser or for the browser tests. Nothing is cached
// (every reload reads the files again), nothing outside the folder is
// served, and there are no folder listings.
//
//   node scripts/web-serve.mjs SITE [--port N]
//
// As a module: serve(root, { port }) resolves to { url, port, close() }.
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".ttf": "font/ttf",
};

// The file under ROOT that URL_PATH names, or null when it names none.
function filePath(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split("?")[0]);
  } catch {
    return null;
  }
  if (path.includes("\0")) return null;
  if (path.endsWith("/")) path += "index.html";
  const full = resolve(join(root, path));
  return full === root || full.startsWith(root + sep) ? full : null;
}

export function serve(rootDir, { port = 0, log = () => {} } = {}) {
  const root = resolve(rootDir);
  const server = createServer(async (request, response) => {
    const send = (status, text) => {
      response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8", "Cache-Control": "no-store" });
      response.end(request.method === "HEAD" ? undefined : `${text}\n`);
      log(`${status} ${request.method} ${request.url}`);
    };
    if (request.method !== "GET" && request.method !== "HEAD") return send(405, "only GET and HEAD");
    const path = filePath(root, request.url);
    const info = path && (await stat(path).catch(() => null));
    if (!info || !info.isFile()) return send(404, "not found");
    response.writeHead(200, {
      "Content-Type": TYPES[extname(path).toLowerCase()] || "application/octet-stream",
      "Content-Length": info.size,
      "Cache-Control": "no-store",
    });
    log(`200 ${request.method} ${request.url}`);
    if (request.method === "HEAD") return response.end();
    createReadStream(path).on("error", () => response.destroy()).pipe(response);
  });
  return new Promise((resolveServer, reject) => {
    server.on("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const actual = server.address().port;
      resolveServer({
        port: actual,
        url: `http://127.0.0.1:${actual}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const args = process.argv.slice(2);
  const at = args.indexOf("--port");
  const port = at >= 0 ? Number(args.splice(at, 2)[1]) : 0;
  if (args.length !== 1 || !Number.isInteger(port)) {
    console.error("usage: node scripts/web-serve.mjs SITE [--port N]");
    process.exit(2);
  }
  const { url } = await serve(args[0], { port, log: (line) => console.log(line) });
  console.log(`Serving ${resolve(args[0])} at ${url} (Ctrl+C ends)`);
}
