// Builds the page template of morphhost view, template.html, from src/: the
// app bundled with three.js by esbuild (minified, one script), the
// stylesheet, and the licence of what the page bundles, put into the page
// shell src/page.html. The build is byte for byte the same wherever it runs,
// so that CI can rebuild it and compare it with the committed template.
//
//   node build.mjs [OUT.html]          default: template.html beside this file
//   VIEW_NODE_MODULES=DIR node build.mjs ...   the node_modules of `npm ci`, when elsewhere
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const modules = resolve(process.env.VIEW_NODE_MODULES || join(here, 'node_modules'));
const require = createRequire(join(modules, 'resolve-from-here.js'));
const esbuild = require('esbuild');
const out = process.argv[2] || join(here, 'template.html');

const bundle = await esbuild.build({
  entryPoints: [join(here, 'src', 'app.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['es2020'],
  legalComments: 'none', // the licences are in the page, whole, below
  charset: 'utf8',
  nodePaths: [modules],
  write: false,
  logLevel: 'warning',
});
const script = bundle.outputFiles[0].text;
const style = readFileSync(join(here, 'src', 'style.css'), 'utf8');

const escape = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const three = JSON.parse(readFileSync(join(modules, 'three', 'package.json'), 'utf8'));
const licences =
  '<p>This page bundles three.js ' + escape(three.version) + ' (' + escape(three.license) + ' licence):</p>\n' +
  '<pre>' + escape(readFileSync(join(modules, 'three', 'LICENSE'), 'utf8').trim()) + '</pre>\n';

// Each part goes in once, as it is (no replacement patterns: the script holds "$" signs).
function put(page, marker, text) {
  const at = page.indexOf(marker);
  if (at < 0 || page.indexOf(marker, at + 1) >= 0) throw new Error('the page shell must hold ' + marker + ' once');
  return page.slice(0, at) + text + page.slice(at + marker.length);
}
const dataMarker = '/*MORPHHOST_VIEW_DATA*/';
for (const [what, text] of [['the script', script], ['the stylesheet', style]]) {
  if (/<\/(script|style)/i.test(text) || text.includes(dataMarker))
    throw new Error(what + ' holds text that would end its block or that marks the data');
}
let page = readFileSync(join(here, 'src', 'page.html'), 'utf8');
page = put(page, '/*STYLE*/', style.trim());
page = put(page, '<!--LICENCES-->', licences.trim());
page = put(page, '/*APP*/', script.trim());
if (page.split(dataMarker).length !== 2) throw new Error('the template must hold the data marker once');
writeFileSync(out, page);
console.log('build.mjs: wrote ' + out + ' (' + page.length + ' characters)');
