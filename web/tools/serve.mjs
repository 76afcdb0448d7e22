// A static file server for the page on this machine only (127.0.0.1), for
// scripts/web.sh and the browser tests. Any static web server will do for
// the page itself; this one needs nothing but Node.
//
//   node web/tools/serve.mjs [--port N] SITE_DIR [/prefix=DIR ...]
//
// Serves SITE_DIR at / and each DIR under its /prefix/, GET and HEAD only,
// never a path outside those folders. A GET may ask for one byte range, as
// audio elements and the page's WAV reader do when they stream a song.
// Prints the address on its first line once it listens (port 0, the
// default, picks a free one).
//
// The tests start it in their own process (startServer), to count the bytes
// it has read of each file.
import { createReadStream, statSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { pathToFileURL } from "node:url";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".png": "image/png",
  ".wav": "audio/wav",
  ".mp3": "audio/mpeg",
  ".ogg": "audio/ogg",
  ".flac": "audio/flac",
  ".ini": "text/plain; charset=utf-8",
};

// The one range of a Range header (bytes=FIRST-LAST, FIRST- or -SUFFIX) in
// a file of `size` bytes: { first, last }, null to send the whole file
// (no header, or one this server does not take apart, such as several
// ranges), false when the range lies outside the file.
function byteRange(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/.exec(header ?? "");
  if (!match || (match[1] === "" && match[2] === "")) return null;
  const [first, last] =
    match[1] === "" ? [Math.max(0, size - Number(match[2])), size - 1] : [Number(match[1]), match[2] === "" ? size - 1 : Math.min(Number(match[2]), size - 1)];
  return first <= last ? { first, last } : false;
}

// Serves `site` at / and each [prefix, dir] of `mounts` under /prefix/
// (`ranges` false: every GET gets the whole file, as from a server that
// serves no ranges). Resolves to { url, bytesRead(urlPath), close() } once
// it listens; bytesRead counts the bytes read of the file at that path,
// over every request so far.
export function startServer(site, mounts = [], { port = 0, ranges = true } = {}) {
  const roots = [["/", path.resolve(site)]];
  for (const [prefix, dir] of mounts) roots.unshift([`${prefix.replace(/\/$/, "")}/`, path.resolve(dir)]);
  const read = new Map();

  const resolve = (urlPath) => {
    for (const [prefix, dir] of roots) {
      if (!urlPath.startsWith(prefix)) continue;
      const file = path.resolve(dir, `.${path.posix.normalize(`/${urlPath.slice(prefix.length)}`)}`);
      if (file !== dir && !file.startsWith(dir + path.sep)) return null;
      return file;
    }
    return null;
  };

  const server = createServer((request, response) => {
    let urlPath = null;
    let file = null;
    try {
      urlPath = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
      file = resolve(urlPath);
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
    const headers = {
      "content-type": types[path.extname(file)] ?? "application/octet-stream",
      "accept-ranges": ranges ? "bytes" : "none",
      "cache-control": "no-cache",
    };
    const range = request.method === "GET" && ranges ? byteRange(request.headers.range, stat.size) : null;
    if (range === false) {
      response.writeHead(416, { ...headers, "content-range": `bytes */${stat.size}` }).end();
      return;
    }
    const { first, last } = range ?? { first: 0, last: stat.size - 1 };
    if (range) headers["content-range"] = `bytes ${first}-${last}/${stat.size}`;
    response.writeHead(range ? 206 : 200, { ...headers, "content-length": last - first + 1 });
    if (request.method === "HEAD" || stat.size === 0) {
      response.end();
      return;
    }
    const stream = createReadStream(file, { start: first, end: last });
    stream.on("data", (chunk) => read.set(urlPath, (read.get(urlPath) ?? 0) + chunk.length));
    response.on("close", () => stream.destroy()); // a reader that went away: read no further
    stream.pipe(response);
  });

  return new Promise((resolveStarted, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      resolveStarted({
        url: `http://127.0.0.1:${server.address().port}/`,
        bytesRead: (urlPath) => read.get(urlPath) ?? 0,
        close() {
          server.closeAllConnections();
          server.close();
        },
      });
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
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
  const mounts = args.slice(1).map((mount) => mount.split("="));
  const { url } = await startServer(args[0], mounts, { port });
  console.log(url);
}
