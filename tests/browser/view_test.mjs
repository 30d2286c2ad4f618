// The pages of morphhost view in a real browser: Debian's chromium (the one
// on PATH, never a downloaded one) driven by playwright-core, software WebGL,
// pages opened from file://. Pages are written by the built morphhost from
// the sample objects, a run's before and after, and a 100,000-vertex object.
//
//   node --test tests/browser/view_test.mjs
// with, in the environment:
//   VIEW_BIN           the folder of the built morphhost and samplegen
//   VIEW_NODE_MODULES  the node_modules of `npm ci` in tools/morphhost/view/web
//   VIEW_OUT           where the pages and screenshots go (made when missing)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, statSync, copyFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const bin = process.env.VIEW_BIN;
const modules = resolve(process.env.VIEW_NODE_MODULES || join(root, 'tools', 'morphhost', 'view', 'web', 'node_modules'));
const out = resolve(process.env.VIEW_OUT || join(root, 'build-view'));
if (!bin) throw new Error('VIEW_BIN must name the folder of the built morphhost');
const { chromium } = createRequire(join(modules, 'resolve-from-here.js'))('playwright-core');
const shots = join(out, 'screenshots');
mkdirSync(shots, { recursive: true });

const exe = (name) => join(bin, process.platform === 'win32' ? name + '.exe' : name);
// Run from the top of the repository, so that pages name the samples as examples/sample.glb.
const morphhost = (...args) => execFileSync(exe('morphhost'), args, { cwd: root, encoding: 'utf8', maxBuffer: 1 << 28 });
const page = (name) => join(out, name);

// The chromium on PATH (Debian's), or CHROMIUM when set.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser'])
      try { if (statSync(join(folder, name)).isFile()) return join(folder, name); } catch { /* not there */ }
  throw new Error('no chromium on PATH (Debian: apt-get install chromium)');
}

let browser;
before(async () => {
  morphhost('view', 'examples/sample.glb', '-o', page('sample-glb.html'));
  morphhost('view', 'examples/sample.lwo', '-o', page('sample-lwo.html'));
  morphhost('run', 'scale', 'examples/sample.glb', '--map', 'Smile', '--scale', '2',
    '-o', page('scaled.glb'), '--view', page('scaled.html'));
  // A 'SPOT' map named as a 'MORF' map ("Smile"), and a run that changes the 'MORF' one only.
  morphhost('map', 'add', 'examples/sample.lwo', 'SPOT', 'Smile', '-o', page('two-smiles.lwo'));
  morphhost('run', 'scale', page('two-smiles.lwo'), '--map', 'Smile', '--scale', '2', '-q',
    '-o', page('two-smiles-scaled.lwo'), '--view', page('two-smiles.html'));
  execFileSync(exe('samplegen'), ['--glb', '--points', '100000', '--morphs', '4', page('large.glb')]);
  morphhost('view', page('large.glb'), '-o', page('large.html'));
  browser = await chromium.launch({
    executablePath: findChromium(),
    // WebGL in software (SwiftShader), and none of chromium's own calls home.
    args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'],
    timeout: 60000,
  });
});
after(async () => { if (browser) await browser.close(); });

// Opens a page from file:// and waits for its first picture; `requests`
// gets every request the page made other than for itself.
async function open(file, width = 1100, height = 700) {
  const context = await browser.newContext({ viewport: { width, height }, serviceWorkers: 'block' });
  const tab = await context.newPage();
  const url = pathToFileURL(file).href;
  const requests = [], errors = [];
  tab.on('request', (r) => { if (r.url() !== url) requests.push(r.url()); });
  tab.on('pageerror', (e) => errors.push(e.message));
  tab.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  const started = Date.now();
  await tab.goto(url);
  await tab.waitForFunction(() => window.morphhostView && window.morphhostView.frames > 0, null, { timeout: 60000 });
  return { tab, context, requests, errors, ms: Date.now() - started };
}

// Waits until the page has drawn what its last change asked for.
async function settled(tab) {
  await tab.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// The canvas's pixels: a hash of them all, and how many are the red of the
// largest change.
async function pixels(tab) {
  await settled(tab);
  return tab.evaluate(() => {
    const source = document.getElementById('view');
    const copy = document.createElement('canvas');
    copy.width = source.width;
    copy.height = source.height;
    const context = copy.getContext('2d');
    context.drawImage(source, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let hash = 2166136261, red = 0;
    for (let i = 0; i < data.length; i++) hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] > 170 && data[i + 1] < 110 && data[i + 2] < 100) red++;
    return { hash, red };
  });
}

const slider = (tab, name) => tab.locator(`.morph[data-morph="${name}"] input[type=range]`);

// The morph maps as morphhost info lists them, with the points each moves
// (where its value differs from the base position, for an absolute map).
function infoMorphs(object) {
  const info = JSON.parse(morphhost('info', object, '--json'))[0];
  return info.maps.filter((m) => (m.type === 'MORF' || m.type === 'SPOT') && m.dimension === 3).map((m) => {
    const values = JSON.parse(morphhost('values', object, m.type + ':' + m.name, '--layers', 'all', '--format', 'json'));
    const moves = values.points.filter((p) => p.value && p.value.some((v, k) =>
      m.type === 'SPOT' ? Math.fround(v) !== Math.fround(p.base[k]) : v !== 0)).length;
    return { name: m.name, moves };
  });
}

async function shownMorphs(tab) {
  return tab.$$eval('.morph', (rows) => rows.map((row) => ({
    name: row.querySelector('.name').textContent,
    stats: row.querySelector('.stats').textContent,
  })));
}

for (const [name, object] of [['sample-glb', 'sample.glb'], ['sample-lwo', 'sample.lwo']]) {
  test(`${object}: every morph by name and count; a slider changes the picture and back`, async () => {
    const { tab, context, requests, errors } = await open(page(name + '.html'));
    const expected = infoMorphs('examples/' + object);
    const shown = await shownMorphs(tab);
    assert.deepEqual(shown.map((m) => m.name), expected.map((m) => m.name));
    shown.forEach((m, i) => assert.match(m.stats, new RegExp(`moves ${expected[i].moves} points?,`), m.name));
    const layers = await tab.$$eval('#layers label', (labels) => labels.length);
    assert.equal(layers, 2);
    // Hiding a layer takes it out of the picture; showing it brings it back.
    const whole = await pixels(tab);
    await tab.locator('#layers input').first().uncheck();
    assert.notEqual((await pixels(tab)).hash, whole.hash, 'a hidden layer');
    await tab.locator('#layers input').first().check();
    assert.equal((await pixels(tab)).hash, whole.hash, 'the layer shown again');
    if (object.endsWith('.lwo')) {
      const notes = await tab.textContent('#notes');
      assert.match(notes, /weight map "Stiffness"/);
      assert.match(notes, /UV map "UVMap"/);
    }
    await tab.screenshot({ path: join(shots, name + '.png') });

    const moving = expected.filter((m) => m.moves > 0)[0].name;
    const start = await slider(tab, moving).inputValue();
    const first = await pixels(tab);
    await slider(tab, moving).fill('1');
    const moved = await pixels(tab);
    assert.notEqual(moved.hash, first.hash, `moving ${moving} to 1 changes the canvas`);
    await tab.screenshot({ path: join(shots, name + '-' + moving + '.png') });
    await slider(tab, moving).fill(start);
    assert.equal((await pixels(tab)).hash, first.hash, `moving ${moving} back to ${start} restores the canvas`);
    // A typed weight moves the slider and the picture alike.
    await tab.locator(`.morph[data-morph="${moving}"] input[type=number]`).fill('1');
    assert.equal((await pixels(tab)).hash, moved.hash);
    await tab.click('#zero');
    assert.equal(await slider(tab, moving).inputValue(), '0');
    // Smooth shading (normals made for every morph) and the wireframe draw otherwise.
    const flat = await pixels(tab);
    await tab.check('input[name=shading][value=smooth]');
    const smooth = await pixels(tab);
    assert.notEqual(smooth.hash, flat.hash, 'smooth shading');
    await tab.check('#wireframe');
    assert.notEqual((await pixels(tab)).hash, smooth.hash, 'wireframe');
    await tab.screenshot({ path: join(shots, name + '-smooth-wireframe.png') });

    assert.deepEqual(requests, [], 'the page asks for nothing');
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('a run\'s before and after: what differs, as diff says it, and coloured', async () => {
  const { tab, context, requests, errors } = await open(page('scaled.html'));
  const diff = (() => {
    try { morphhost('diff', 'examples/sample.glb', page('scaled.glb')); return ''; }
    catch (e) { return e.stdout; } // diff exits with 1 when the objects differ
  })();
  assert.notEqual(diff, '');
  const lines = await tab.$$eval('#panel ul.lines li', (items) => items.map((li) => li.textContent));
  assert.deepEqual(lines, diff.trimEnd().split('\n'));
  assert.match(await tab.textContent('#differs'), /^what differs: morphs that differ: MORF "Smile" \(60 changed\); largest change/);
  assert.equal(await tab.getAttribute('.morph[data-morph="Smile"]', 'class'), 'morph differs');
  assert.equal(await tab.getAttribute('.morph[data-morph="Blink"]', 'class'), 'morph');

  // At the file's weights (Smile at 0) the two are the same: no red. With
  // Smile at 1 the change shows in red, and the legend gives its size.
  assert.equal((await pixels(tab)).red, 0);
  assert.equal(await tab.textContent('#legend .max'), 'no change');
  await slider(tab, 'Smile').fill('1');
  const coloured = await pixels(tab);
  assert.ok(coloured.red > 50, `red pixels: ${coloured.red}`);
  assert.equal(await tab.textContent('#legend .max'), '0.125');
  await tab.screenshot({ path: join(shots, 'scaled-side-by-side.png') });
  await tab.check('input[name=layout][value=over]');
  assert.notEqual((await pixels(tab)).hash, coloured.hash, 'overlaid, the before as a wireframe');
  await tab.screenshot({ path: join(shots, 'scaled-overlaid.png') });
  await tab.uncheck('#colour');
  assert.equal((await pixels(tab)).red, 0, 'without the colouring, no red');

  assert.deepEqual(requests, []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a map is the same map in both only by type and name: of a MORF and a SPOT "Smile", the changed one differs', async () => {
  const { tab, context, errors } = await open(page('two-smiles.html'));
  assert.match(await tab.textContent('#differs'), /^what differs: morphs that differ: MORF "Smile" \(20 changed\)/);
  assert.equal(await tab.getAttribute('.morph[data-morph="Smile"][data-type="MORF"]', 'class'), 'morph differs');
  assert.equal(await tab.getAttribute('.morph[data-morph="Smile"][data-type="SPOT"]', 'class'), 'morph');
  assert.equal(await tab.locator('.morph.differs').count(), 1);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a 100,000-vertex page loads (its time printed, not judged)', async () => {
  const size = statSync(page('large.html')).size;
  const { tab, context, requests, errors, ms } = await open(page('large.html'));
  const drawn = await tab.evaluate(() => window.morphhostView.loadMs);
  console.log(`view: the 100,000-vertex page (${(size / 1048576).toFixed(1)} MB) was drawn ` +
    `${Math.round(drawn)} ms after its navigation began (${ms} ms from the test's request)`);
  const shown = await shownMorphs(tab);
  assert.equal(shown.length, 4);
  const first = await pixels(tab);
  await slider(tab, shown[0].name).fill('1');
  assert.notEqual((await pixels(tab)).hash, first.hash);
  await tab.screenshot({ path: join(shots, 'large.png') });
  assert.deepEqual(requests, []);
  assert.deepEqual(errors, []);
  await context.close();
});

// The picture of the view guide and the README: the sample's page with a morph at work, small.
test('the README picture', async () => {
  const { tab, context } = await open(page('sample-glb.html'), 900, 520);
  await slider(tab, 'Smile').fill('1');
  await settled(tab);
  await tab.screenshot({ path: join(shots, 'readme-view.png') });
  await context.close();
  if (process.env.VIEW_README_PICTURE) copyFileSync(join(shots, 'readme-view.png'), process.env.VIEW_README_PICTURE);
});
