// A static file server for the page on this machine only (127.0.0.1), for
// scripts/web.sh and the browser tests. Any static web server will do for
// the page itself; this one needs nothing but Node.
//
//   node web/tools/serve.mjs [--port N] SITE_DIR [/prefix=DIR ...]
//
// Serves SITE_DIR at / and each DIR under its /prefix/, GET and HEAD only,
// never a path outside those folders. Prints the address on its first line
// once it listens (port 0, the default, picks a free one).
import { createReadStream, statSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".png": "image/png",
  ".wav": "audio/wav",
  ".ini": "text/plain; charset=utf-8",
};

const args = process.argv.slice(2);
let port = 0;
if (args[0] === "--port") {
  port = Number(args[1]);
  args.splice(0, 2);
}
if (args.length < 1 || !Number.isInteger(port)) {
  console.error("usage: serve.mjs [--port N] SITE_DIR [/prefix=DIR ...]");
  process.exit(2);
}
const mounts = [["/", path.resolve(args[0])]];
for (const mount of args.slice(1)) {
  const [prefix, dir] = mount.split("=");
  mounts.unshift([`${prefix.replace(/\/$/, "")}/`, path.resolve(dir)]);
}

function resolve(urlPath) {
  for (const [prefix, dir] of mounts) {
    if (!urlPath.startsWith(prefix)) continue;
    const file = path.resolve(dir, `.${path.posix.normalize(`/${urlPath.slice(prefix.length)}`)}`);
    if (file !== dir && !file.startsWith(dir + path.sep)) return null;
    return file;
  }
  return null;
}

const server = createServer((request, response) => {
  let file = null;
  try {
    file = resolve(decodeURIComponent(new URL(request.url, "http://localhost").pathname));
  } catch {
    file = null;
  }
  if (request.method !== "GET" && request.method !== "HEAD") {
    response.writeHead(405).end();
    return;
  }
  let stat = null;
  try {
    if (file && statSync(file).isDirectory()) file = path.join(file, "index.html");
    stat = file ? statSync(file) : null;
  } catch {
    stat = null;
  }
  if (!stat || !stat.isFile()) {
    response.writeHead(404, { "content-type": "text/plain" }).end("not found\n");
    return;
  }
  response.writeHead(200, {
    "content-type": types[path.extname(file)] ?? "application/octet-stream",
    "content-length": stat.size,
    "cache-control": "no-cache",
  });
  if (request.method === "HEAD") response.end();
  else createReadStream(file).pipe(response);
});

server.listen(port, "127.0.0.1", () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
