// A browser's program: the one an environment variable names, or the first
// of `names` on the PATH.
import { accessSync, constants } from "node:fs";
import path from "node:path";

export function findProgram(names, variable, missing) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error(`${missing}, or set ${variable}`);
}
