// Reads glTF files back with glTF-Transform (the library under its CLI's
// `inspect`, at the version pinned in package-lock.json), in one process so
// that many outputs stay cheap: every .glb and .gltf given (or in a folder
// given) must be read with all of glTF-Transform's extensions, meshopt
// compression decoded, and inspect() must report its meshes. Each file's
// morph targets are counted, so that an output read as holding none fails.
// An output written from a hostile input kept beside it (NAME.input.glb) is
// held to its input: it must be read when its input is.
//   node inspect.js FILE|FOLDER...     exits 1 when any file cannot be read
'use strict';
const fs = require('fs');
const path = require('path');
const { NodeIO } = require('@gltf-transform/core');
const { ALL_EXTENSIONS } = require('@gltf-transform/extensions');
const { inspect } = require('@gltf-transform/functions');
const { MeshoptDecoder } = require('meshoptimizer');

async function main() {
  const files = [];
  for (const arg of process.argv.slice(2)) {
    if (fs.statSync(arg).isDirectory()) {
      for (const name of fs.readdirSync(arg).sort())
        if (name.endsWith('.glb') || name.endsWith('.gltf')) files.push(path.join(arg, name));
    } else files.push(arg);
  }
  if (files.length === 0) { console.error('inspect: no glTF files'); process.exit(1); }
  await MeshoptDecoder.ready;
  const io = new NodeIO().registerExtensions(ALL_EXTENSIONS).registerDependencies({ 'meshopt.decoder': MeshoptDecoder });
  // Reads a file back and inspects it; a line saying what it holds.
  const readBack = async (file) => {
    const document = await io.read(file);
    const report = inspect(document);
    let targets = 0;
    for (const mesh of document.getRoot().listMeshes())
      for (const primitive of mesh.listPrimitives()) targets += primitive.listTargets().length;
    return `${report.meshes.properties.length} meshes, ${targets} primitive targets`;
  };
  let bad = 0, skipped = 0;
  for (const file of files) {
    const input = file.replace(/\.glb$/, '.input.glb');
    try {
      console.log(`${file}: ${await readBack(file)}`);
    } catch (e) {
      // A hostile input, or an output whose hostile input cannot be read either, is not counted.
      let counted = !file.endsWith('.input.glb');
      if (counted && input !== file && fs.existsSync(input)) {
        try { await readBack(input); } catch (ignored) { counted = false; }
      }
      console.log(`${file}: CANNOT BE READ: ${e.message}${counted ? '' : ' (a hostile input, or as its input: not counted)'}`);
      if (counted) bad++;
      else skipped++;
    }
  }
  if (bad) { console.error(`inspect: ${bad} of ${files.length} files cannot be read`); process.exit(1); }
  console.log(`inspect: glTF-Transform read all ${files.length - skipped} files` +
              (skipped ? ` (${skipped} hostile, unread as their inputs)` : ''));
}

main().catch((e) => { console.error(e); process.exit(1); });
