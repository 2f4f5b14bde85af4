// Writes the package's release history from the release notes (web/src/shared/news.json): the
// AppStream file with its <releases>, the Debian changelog, and the release's time for the
// package's file dates. A note is a release once it has
// its date; the newest note must be this version's, and dated.
//   node release-files.mjs --news <news.json> --version <x.y.z> --maintainer <"Name <address>">
//        --metainfo <template.xml> --out <folder>
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { basename, join } from "node:path";
import { parseArgs } from "node:util";

const { values: args } = parseArgs({
  options: {
    news: { type: "string" },
    version: { type: "string" },
    maintainer: { type: "string" },
    metainfo: { type: "string" },
    out: { type: "string" },
  },
});
for (const key of ["news", "version", "maintainer", "metainfo", "out"]) {
  if (!args[key]) fail(`--${key} is missing`);
}

function fail(why) {
  console.error(`release-files: ${why}`);
  process.exit(1);
}

const notes = JSON.parse(readFileSync(args.news, "utf8"));
if (notes[0]?.version !== args.version) {
  fail(`the newest release note is ${notes[0]?.version ?? "missing"}, not this version, ${args.version}`);
}
const releases = notes.filter((n) => n.date !== undefined);
if (releases[0] !== notes[0]) fail(`the release note of ${args.version} has no "date"`);
for (const n of releases) {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(n.date) || Number.isNaN(Date.parse(`${n.date}T00:00:00Z`))) {
    fail(`the release note of ${n.version} has the date "${n.date}", not YYYY-MM-DD`);
  }
}
// Written for the Windows build; the features work on this desktop too (as the pages show them).
const items = (n) => n.items.map((item) => item.replace(/ \(Windows\)$/, ""));

const xml = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const releaseXml = releases
  .map((n) =>
    [
      `    <release version="${xml(n.version)}" date="${n.date}">`,
      "      <description>",
      "        <ul>",
      ...items(n).map((item) => `          <li>${xml(item)}</li>`),
      "        </ul>",
      "      </description>",
      "    </release>",
    ].join("\n"),
  )
  .join("\n");
const template = readFileSync(args.metainfo, "utf8");
const marker = /^ *<!-- releases: .* -->$/m;
if (!marker.test(template)) fail(`${args.metainfo} has no "<!-- releases: ... -->" line`);
const metainfo = template.replace(marker, `  <releases>\n${releaseXml}\n  </releases>`);

// Debian's changelog: the newest entry first, each signed off with an RFC 5322 date.
const stamp = (date) => new Date(`${date}T00:00:00Z`).toUTCString().replace(/ GMT$/, " +0000");
const changelog = releases
  .map((n) =>
    [
      `pluvo (${n.version}) unstable; urgency=medium`,
      "",
      ...items(n).map((item) => `  * ${item}`),
      "",
      ` -- ${args.maintainer}  ${stamp(n.date)}`,
      "",
    ].join("\n"),
  )
  .join("\n");

mkdirSync(args.out, { recursive: true });
writeFileSync(join(args.out, basename(args.metainfo)), metainfo);
writeFileSync(join(args.out, "changelog"), changelog);
// The package's files are dated to the release, as Debian dates a package to its changelog.
writeFileSync(join(args.out, "source-date-epoch"), `${Date.parse(`${notes[0].date}T00:00:00Z`) / 1000}\n`);
