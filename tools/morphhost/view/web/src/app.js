// The app of the view page: reads the objects that morphhost embedded in the
// page (the JSON block "morphhost-data", shaped as tools/morphhost/view/page.h
// says), shows them with three.js, and builds the panel: a slider per morph,
// shading, wireframe, a switch per mesh, and for a before and an after the
// layout, the colouring by change with its legend, and what differs.
//
// Everything the page shows of the objects' texts goes in through
// textContent, never as markup. The page asks for nothing over the network.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

const data = JSON.parse(document.getElementById('morphhost-data').textContent);
const pair = data.objects.length === 2;

// ---- the objects' data ----

function bytesOf(text) {
  const chars = atob(text);
  const bytes = new Uint8Array(chars.length);
  for (let i = 0; i < chars.length; i++) bytes[i] = chars.charCodeAt(i);
  return bytes;
}
const floatsOf = (text) => new Float32Array(bytesOf(text).buffer);
const indicesOf = (text) => new Uint32Array(bytesOf(text).buffer);

// Numbers as the panel shows them: short, exact enough to tell apart.
function numberText(value) {
  if (value === null || value === undefined) return 'inf';
  if (value === 0) return '0';
  const text = Math.abs(value) >= 1e-3 && Math.abs(value) < 1e6 ? value.toPrecision(4) : value.toExponential(3);
  return String(Number(text));
}

// The morphs of the page, one slider each: a morph of the one object, or for
// a pair the morphs of both matched by type and name (A's order first).
const morphs = [];
function morphKey(morph) { return morph.type + ':' + morph.name; }
for (let o = 0; o < data.objects.length; o++) {
  data.objects[o].morphs.forEach((morph, index) => {
    let entry = morphs.find((m) => m.key === morphKey(morph));
    if (!entry) {
      entry = { key: morphKey(morph), name: morph.name, type: morph.type, of: data.objects.map(() => null) };
      entry.weight = morph.weight;
      morphs.push(entry);
    }
    entry.of[o] = { index, moves: morph.moves, largest: morph.largest };
  });
}
const defaults = morphs.map((m) => m.weight);
// What differs goes by type and name too: a 'MORF' and a 'SPOT' map of one
// name are marked each on its own.
const differing = new Set(pair ? data.diff.morphs.map(morphKey) : []);

// ---- the scene ----

const canvas = document.getElementById('view');
const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
renderer.setClearColor(0xeef1f4, 1);
const scene = new THREE.Scene();
const camera = new THREE.PerspectiveCamera(35, 1, 0.01, 1000);
scene.add(new THREE.HemisphereLight(0xffffff, 0x59606b, 1.6));
const headlight = new THREE.DirectionalLight(0xffffff, 1.8);
headlight.position.set(0.4, 0.8, 1);
camera.add(headlight);
scene.add(camera);

const settings = { smooth: false, wireframe: false, layout: 'side', colour: pair };
const baseColours = pair ? [0x97a3b4, 0xd8a36a] : [0xb9c6d8];

// The box of some positions that are finite (a file may hold others).
function finiteBox(positions, box) {
  for (let i = 0; i + 2 < positions.length; i += 3) {
    const x = positions[i], y = positions[i + 1], z = positions[i + 2];
    if (Number.isFinite(x) && Number.isFinite(y) && Number.isFinite(z)) box.expandByPoint(new THREE.Vector3(x, y, z));
  }
  return box;
}

const objects = data.objects.map((source, o) => {
  const group = new THREE.Group();
  // LWO2 is left-handed: mirrored in z, its front faces the camera as in glTF.
  if (source.format === 'LWO2') group.scale.z = -1;
  const solid = new THREE.MeshStandardMaterial({
    color: baseColours[o], roughness: 0.75, metalness: 0, flatShading: true, side: THREE.DoubleSide,
  });
  const wire = new THREE.MeshBasicMaterial({ color: 0x4b5563, wireframe: true, transparent: true, opacity: 0.55 });
  const dots = new THREE.PointsMaterial({ color: baseColours[o], size: 3, sizeAttenuation: false });
  const box = new THREE.Box3();
  const meshes = source.meshes.map((m) => {
    const positions = floatsOf(m.positions);
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
    const triangles = indicesOf(m.triangles);
    if (triangles.length) geometry.setIndex(new THREE.BufferAttribute(triangles, 1));
    const targets = m.targets.map((t) => ({ morph: morphs.findIndex((k) => k.of[o] && k.of[o].index === t.morph),
                                             deltas: floatsOf(t.deltas) }));
    if (targets.length) {
      geometry.morphAttributes.position = targets.map((t) => new THREE.BufferAttribute(t.deltas, 3));
      geometry.morphTargetsRelative = true;
    }
    const view = triangles.length ? new THREE.Mesh(geometry, solid) : new THREE.Points(geometry, dots);
    // Where the file's scene puts the mesh (glTF nodes), when it moves it.
    const meshBox = finiteBox(positions, new THREE.Box3());
    if (m.matrix) {
      view.matrixAutoUpdate = false;
      view.matrix.fromArray(m.matrix);
      if (!meshBox.isEmpty()) meshBox.applyMatrix4(view.matrix);
    }
    box.union(meshBox);
    view.frustumCulled = false; // morphs move points outside the base's bounds
    group.add(view);
    return { source: m, geometry, positions, targets, view, triangles: triangles.length / 3, shown: true };
  });
  scene.add(group);
  return { source, group, solid, wire, dots, meshes, box, current: new Float32Array(source.points * 3) };
});

// ---- weights, shading, layout and colours ----

function applyWeights() {
  for (const object of objects)
    for (const mesh of object.meshes)
      if (mesh.view.morphTargetInfluences)
        mesh.targets.forEach((t, j) => { mesh.view.morphTargetInfluences[j] = t.morph >= 0 ? morphs[t.morph].weight : 0; });
}

// Smooth shading needs normals, and normals that follow each morph: made
// when first asked for.
function ensureNormals() {
  for (const object of objects)
    for (const mesh of object.meshes) {
      if (mesh.geometry.getAttribute('normal') || !mesh.triangles) continue;
      mesh.geometry.computeVertexNormals();
      const base = mesh.geometry.getAttribute('normal').array;
      const normals = mesh.targets.map((t) => {
        const moved = new THREE.BufferGeometry();
        const positions = new Float32Array(mesh.positions.length);
        for (let i = 0; i < positions.length; i++) positions[i] = mesh.positions[i] + t.deltas[i];
        moved.setAttribute('position', new THREE.BufferAttribute(positions, 3));
        moved.setIndex(mesh.geometry.getIndex());
        moved.computeVertexNormals();
        const n = moved.getAttribute('normal').array;
        for (let i = 0; i < n.length; i++) n[i] -= base[i];
        return new THREE.BufferAttribute(n, 3);
      });
      if (normals.length) mesh.geometry.morphAttributes.normal = normals;
      mesh.geometry.dispose(); // its morph data is made again with the normals
    }
}

function applyMaterials() {
  if (settings.smooth) ensureNormals();
  objects.forEach((object, o) => {
    const overlaidBefore = pair && o === 0 && settings.layout === 'over';
    object.solid.flatShading = !settings.smooth;
    object.solid.wireframe = settings.wireframe;
    object.solid.vertexColors = settings.colour;
    object.solid.color.set(settings.colour ? 0xffffff : baseColours[o]);
    object.dots.vertexColors = settings.colour;
    object.dots.color.set(settings.colour ? 0xffffff : baseColours[o]);
    object.solid.needsUpdate = true;
    object.dots.needsUpdate = true;
    for (const mesh of object.meshes) {
      if (mesh.triangles) mesh.view.material = overlaidBefore ? object.wire : object.solid;
      mesh.view.visible = mesh.shown;
    }
  });
}

function applyLayout() {
  if (!pair) return;
  const width = Math.max(...objects.map((o) => (o.box.isEmpty() ? 1 : o.box.max.x - o.box.min.x)));
  const apart = settings.layout === 'side' ? width * 0.65 : 0;
  objects.forEach((object, o) => {
    const centre = object.box.isEmpty() ? 0 : (object.box.min.x + object.box.max.x) / 2;
    object.group.position.x = settings.layout === 'side' ? (o === 0 ? -apart : apart) - centre : 0;
  });
}

// The colour of a change of t (0 to 1) of the largest: blue, yellow, red.
const stops = [[0.17, 0.36, 0.78], [0.98, 0.8, 0.2], [0.86, 0.13, 0.1]];
function ramp(t, out, at) {
  const x = Math.min(Math.max(t, 0), 1) * 2, i = Math.min(Math.floor(x), 1), f = x - i;
  for (let k = 0; k < 3; k++) out[at + k] = stops[i][k] + (stops[i + 1][k] - stops[i][k]) * f;
}
const unmatched = [0.62, 0.62, 0.62];

// Each object's positions at the current weights, in object point order.
function currentPositions(object) {
  for (const mesh of object.meshes) {
    const out = object.current, first = mesh.source.first * 3, base = mesh.positions;
    for (let i = 0; i < base.length; i++) out[first + i] = base[i];
    for (const t of mesh.targets) {
      const w = t.morph >= 0 ? morphs[t.morph].weight : 0;
      if (!w) continue;
      for (let i = 0; i < base.length; i++) out[first + i] += w * t.deltas[i];
    }
  }
}

let largestChange = 0;
// The colours of a pair's vertices: how far each lies from the other
// object's at the current weights (only a pair is coloured).
function applyColours() {
  objects.forEach(currentPositions);
  const [a, b] = objects;
  const compared = Math.min(a.source.points, b.source.points);
  const change = new Float32Array(compared);
  largestChange = 0;
  for (let p = 0; p < compared; p++) {
    const dx = a.current[p * 3] - b.current[p * 3], dy = a.current[p * 3 + 1] - b.current[p * 3 + 1];
    const dz = a.current[p * 3 + 2] - b.current[p * 3 + 2];
    const d = Math.sqrt(dx * dx + dy * dy + dz * dz);
    change[p] = Number.isFinite(d) ? d : 0;
    if (change[p] > largestChange) largestChange = change[p];
  }
  for (const object of objects) for (const mesh of object.meshes) setColours(mesh, change, largestChange);
  showLegend();
}

function setColours(mesh, change, largest) {
  let colours = mesh.geometry.getAttribute('color');
  if (!colours) {
    colours = new THREE.BufferAttribute(new Float32Array(mesh.positions.length), 3);
    mesh.geometry.setAttribute('color', colours);
  }
  const out = colours.array, first = mesh.source.first;
  for (let i = 0; i < mesh.source.points; i++) {
    const p = first + i;
    if (p >= change.length) out.set(unmatched, i * 3);
    else ramp(largest > 0 ? change[p] / largest : 0, out, i * 3);
  }
  colours.needsUpdate = true;
}

// ---- the camera ----

const controls = new OrbitControls(camera, canvas);
controls.addEventListener('change', requestRender);

function frame() {
  scene.updateMatrixWorld(true);
  const box = new THREE.Box3();
  for (const object of objects)
    if (!object.box.isEmpty()) box.union(object.box.clone().applyMatrix4(object.group.matrixWorld));
  if (box.isEmpty()) box.set(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
  const centre = box.getCenter(new THREE.Vector3());
  const radius = Math.max(box.getSize(new THREE.Vector3()).length() / 2, 1e-6);
  const distance = radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2)) * 0.95;
  const direction = new THREE.Vector3(0.3, 0.35, 1).normalize();
  camera.position.copy(centre).addScaledVector(direction, distance);
  camera.near = distance / 100;
  camera.far = distance * 100;
  camera.updateProjectionMatrix();
  controls.target.copy(centre);
  controls.update();
}

function resize() {
  const width = canvas.clientWidth || 1, height = canvas.clientHeight || 1;
  renderer.setSize(width, height, false);
  camera.aspect = width / height;
  camera.updateProjectionMatrix();
  requestRender();
}

// Drawn on demand: the same settings always give the same picture.
let pending = false, drawn = 0;
function requestRender() {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    renderer.render(scene, camera);
    drawn++;
    if (drawn === 1) window.morphhostView.loadMs = performance.now();
    window.morphhostView.frames = drawn;
  });
}

// ---- the panel ----

const panel = document.getElementById('panel');
function element(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes || {})) {
    if (key === 'class') node.className = value;
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value);
  }
  for (const child of children) if (child !== null) node.append(child);
  return node;
}
const plural = (n, one, many) => n + ' ' + (n === 1 ? one : many);

function objectLine(object, label) {
  const s = object.source;
  const triangles = object.meshes.reduce((n, m) => n + m.triangles, 0);
  return element('p', { class: 'sub' }, (label ? label + ', ' : '') + s.format + ', ' + plural(s.points, 'point', 'points') +
    ', ' + plural(triangles, 'triangle', 'triangles') + ', ' + plural(s.morphs.length, 'morph', 'morphs'));
}

function choice(name, value, text, checked, onchange) {
  return element('label', {}, element('input', { type: 'radio', name, value, ...(checked ? { checked: '' } : {}),
    onchange }), text);
}
function toggle(text, checked, onchange, id) {
  return element('label', {}, element('input', { type: 'checkbox', ...(id ? { id } : {}), ...(checked ? { checked: '' } : {}),
    onchange: (e) => onchange(e.target.checked) }), text);
}

let legend = null;
function showLegend() {
  if (!legend) return;
  legend.hidden = !settings.colour;
  legend.querySelector('.max').textContent = largestChange > 0 ? numberText(largestChange) : 'no change';
}

const sliders = [];
function showWeight(i) {
  const { range, number } = sliders[i];
  range.value = String(Math.min(Math.max(morphs[i].weight, 0), 1));
  if (document.activeElement !== number) number.value = String(Number(morphs[i].weight.toFixed(4)));
}
function setWeight(i, weight) {
  morphs[i].weight = weight;
  showWeight(i);
  update();
}

function morphRow(morph, i) {
  const range = element('input', { type: 'range', min: '0', max: '1', step: '0.001', 'aria-label': morph.name,
    oninput: (e) => setWeight(i, Number(e.target.value)) });
  const number = element('input', { type: 'number', step: '0.05', 'aria-label': morph.name + ' (typed)',
    oninput: (e) => { const w = Number(e.target.value); if (e.target.value !== '' && Number.isFinite(w)) setWeight(i, w); },
    onchange: () => showWeight(i) });
  sliders.push({ range, number });
  const stats = morph.of.map((of, o) => {
    const who = pair ? (o === 0 ? 'before: ' : 'after: ') : '';
    if (!of) return who + 'not in this object';
    return who + 'moves ' + plural(of.moves, 'point', 'points') + ', largest ' + numberText(of.largest);
  });
  const row = element('div', { class: 'morph' + (differing.has(morph.key) ? ' differs' : ''), 'data-morph': morph.name,
    'data-type': morph.type },
    element('div', { class: 'name' }, morph.name),
    element('div', { class: 'row' }, range, number),
    ...stats.map((text) => element('div', { class: 'stats' }, (morph.type === 'SPOT' ? 'absolute; ' : '') + text)));
  return row;
}

function buildPanel() {
  const title = pair ? data.objects[0].name + '  against  ' + data.objects[1].name : data.objects[0].name;
  document.title = title + ' - morphhost view';
  panel.append(element('h1', {}, pair ? 'before and after' : data.objects[0].name));
  objects.forEach((object, o) => panel.append(objectLine(object, pair ? (o === 0 ? 'before: ' : 'after: ') + object.source.name : '')));

  if (pair) {
    panel.append(element('p', { class: 'differs-line', id: 'differs' }, 'what differs: ' + data.diff.summary));
    if (data.diff.lines.length)
      panel.append(element('ul', { class: 'lines' }, ...data.diff.lines.map((line) => element('li', {}, line))));
  }

  panel.append(element('h2', {}, 'view'));
  const shading = (e) => { settings.smooth = e.target.value === 'smooth'; update(); };
  panel.append(element('div', { class: 'row' }, choice('shading', 'flat', 'flat', true, shading),
    choice('shading', 'smooth', 'smooth', false, shading),
    toggle('wireframe', false, (on) => { settings.wireframe = on; update(); }, 'wireframe'),
    element('button', { onclick: () => { frame(); requestRender(); } }, 'frame')));
  if (pair) {
    const layout = (e) => { settings.layout = e.target.value; applyLayout(); update(); };
    panel.append(element('div', { class: 'row' }, choice('layout', 'side', 'side by side', true, layout),
      choice('layout', 'over', 'overlaid (before as wireframe)', false, layout)));
    panel.append(element('div', { class: 'row' }, toggle('colour by change at the current weights', true,
      (on) => { settings.colour = on; update(); }, 'colour')));
    legend = element('div', { class: 'legend', id: 'legend' },
      element('div', { class: 'bar', style: 'background: linear-gradient(to right, ' +
        stops.map((s) => 'rgb(' + s.map((c) => Math.round(c * 255)).join(',') + ')').join(', ') + ')' }),
      element('div', { class: 'ends' }, element('span', {}, '0'), element('span', {}, 'distance between them'),
        element('span', { class: 'max' }, '')),
      element('div', { class: 'stats' }, 'grey: points the other object does not have'));
    panel.append(legend);
  }

  panel.append(element('h2', {}, plural(morphs.length, 'morph', 'morphs')));
  if (morphs.length) {
    panel.append(element('div', { class: 'row' },
      element('button', { id: 'zero', onclick: () => { morphs.forEach((m) => { m.weight = 0; }); morphs.forEach((_, i) => showWeight(i)); update(); } }, 'weights to 0'),
      element('button', { onclick: () => { morphs.forEach((m, i) => { m.weight = defaults[i]; showWeight(i); }); update(); } }, 'weights as in the file')));
    const list = element('div', { id: 'morphs' });
    morphs.forEach((morph, i) => list.append(morphRow(morph, i)));
    panel.append(list);
    morphs.forEach((_, i) => showWeight(i));
  } else {
    panel.append(element('p', { class: 'notes' }, 'The object has no morph maps.'));
  }

  panel.append(element('h2', {}, pair ? 'layers (meshes)' : 'layers (meshes): ' + objects[0].meshes.length));
  const layers = element('div', { id: 'layers' });
  objects.forEach((object, o) => object.meshes.forEach((mesh) => {
    const name = (mesh.source.name || 'layer ' + mesh.source.number);
    layers.append(element('div', { class: 'row' }, toggle((pair ? (o === 0 ? 'before: ' : 'after: ') : '') + name + ' (' +
      plural(mesh.source.points, 'point', 'points') + ')', true, (on) => { mesh.shown = on; update(); })));
  }));
  panel.append(layers);

  const notes = [];
  objects.forEach((object, o) => object.source.notes.forEach((note) => notes.push((pair ? (o === 0 ? 'before: ' : 'after: ') : '') + note)));
  if (notes.length) {
    panel.append(element('h2', {}, 'not shown'));
    panel.append(element('ul', { class: 'lines notes', id: 'notes' }, ...notes.map((n) => element('li', {}, n))));
  }
}

function update() {
  applyWeights();
  applyMaterials();
  if (settings.colour) applyColours();
  showLegend();
  requestRender();
}

window.morphhostView = { loadMs: 0, frames: 0 };
buildPanel();
applyLayout();
update();
new ResizeObserver(resize).observe(canvas);
resize();
frame();
