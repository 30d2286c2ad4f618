// Validates glTF files with the Khronos glTF validator: every file given (or
// every .glb and .gltf in a folder given) must have no errors and no
// warnings; a .gltf's buffer files are read from its own folder. An output
// written from a hostile input kept beside it as NAME.input.glb is held to
// its input instead: NAME.glb must have no issue its input does not have
// (the same code at the same place).
//   node validate.js FILE|FOLDER...             exits 1 when any file has one
//   node validate.js --expect CODE FILE.glb     exits 0 only when CODE is reported
//   node validate.js --plant-stale-min IN.glb OUT.glb
//                                                writes IN with the first POSITION accessor's
//                                                min raised above its data (a fault to be found)
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const folder = path.dirname(file);
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 100,
    // Buffer files and images beside the file (data: URIs the validator reads itself).
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        const where = path.resolve(folder, decodeURIComponent(uri));
        if (!where.startsWith(path.resolve(folder) + path.sep)) { reject(new Error(`${uri} is outside the folder`)); return; }
        fs.readFile(where, (error, data) => (error ? reject(error) : resolve(new Uint8Array(data))));
      }),
  });
  return report.issues;
}

// A copy of a .glb whose first mesh's POSITION min no longer matches its data.
function plantStaleMin(input, output) {
  const glb = fs.readFileSync(input);
  const jsonLength = glb.readUInt32LE(12);
  const json = JSON.parse(glb.subarray(20, 20 + jsonLength).toString('utf8'));
  const accessor = json.accessors[json.meshes[0].primitives[0].attributes.POSITION];
  accessor.min[0] += 1;
  let text = Buffer.from(JSON.stringify(json), 'utf8');
  text = Buffer.concat([text, Buffer.alloc((4 - (text.length % 4)) % 4, 0x20)]);
  const rest = glb.subarray(20 + jsonLength);
  const header = Buffer.alloc(20);
  header.write('glTF', 0, 'latin1');
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(20 + text.length + rest.length, 8);
  header.writeUInt32LE(text.length, 12);
  header.write('JSON', 16, 'latin1');
  fs.writeFileSync(output, Buffer.concat([header, text, rest]));
}

async function main() {
  const args = process.argv.slice(2);
  if (args[0] === '--plant-stale-min') { plantStaleMin(args[1], args[2]); return; }
  let expect = null;
  if (args[0] === '--expect') { expect = args[1]; args.splice(0, 2); }
  const files = [];
  for (const arg of args) {
    if (fs.statSync(arg).isDirectory())
      for (const name of fs.readdirSync(arg).sort()) {
        const gltf = name.endsWith('.glb') || name.endsWith('.gltf');
        if (gltf && (expect !== null || !name.endsWith('.input.glb'))) files.push(path.join(arg, name));
      }
    else files.push(arg);
  }
  if (files.length === 0) { console.error('validate: no glTF files'); process.exit(1); }
  let bad = 0;
  for (const file of files) {
    const issues = await validate(file);
    const found = issues.messages.filter((m) => m.severity <= 1);
    if (expect !== null) {
      const hit = issues.messages.some((m) => m.code === expect);
      console.log(`${file}: ${hit ? 'reports' : 'does NOT report'} ${expect}`);
      if (!hit) bad++;
      continue;
    }
    const input = file.replace(/\.glb$/, '.input.glb');
    let known = new Set();
    if (input !== file && fs.existsSync(input))
      known = new Set((await validate(input)).messages.map((m) => `${m.code} ${m.pointer || ''}`));
    const fresh = found.filter((m) => !known.has(`${m.code} ${m.pointer || ''}`));
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings` +
                (known.size ? `, ${fresh.length} not in its input` : ''));
    for (const m of fresh) console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer || ''}: ${m.message}`);
    if (fresh.length) bad++;
  }
  process.exit(bad ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
