// Text recognition, actions over files and document JavaScript through `quirewell-cli mcp --root DIR`
// and the reference client.
// Usage: node mcp_batch_tools.mjs QUIREWELL_CLI FIXTURES_DIR
// Exit status: 0 passed, 1 failed, 77 skipped (the client package is not installed).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Client, StdioClientTransport } from './sdk.mjs';

const [cli, fixtures] = process.argv.slice(2);
const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'qw-mcp-batch-')));
fs.copyFileSync(path.join(fixtures, 'two-pages.pdf'), path.join(root, 'two-pages.pdf'));
const models = path.join(root, 'no-models');
fs.mkdirSync(models);

const transport = new StdioClientTransport({
  command: cli, args: ['mcp', '--root', root], stderr: 'pipe', env: { ...process.env, QUIREWELL_MODELS: models },
});
const client = new Client({ name: 'quirewell-e2e', version: '1.0.0' });
const call = async (name, args) => client.callTool({ name, arguments: args });

try {
  await client.connect(transport);

  const status = await call('ocr_status', {});
  assert.equal(status.isError, false);
  assert.equal(typeof status.structuredContent.available, 'boolean');
  assert.equal(status.structuredContent.search_dirs[0], models);

  const listed = await call('action_list', {});
  assert.equal(listed.structuredContent.actions.length, 5);
  assert.equal(listed.structuredContent.steps.length, 12);

  const ran = await call('action_run', {
    steps: [{ step: 'set_title', arg: 'Titled' }], paths: ['two-pages.pdf', 'missing.pdf'], folder: 'out',
  });
  assert.equal(ran.isError, false);
  assert.equal(ran.structuredContent.action, 'Custom');
  const [done, missing] = ran.structuredContent.files;
  assert.deepEqual(done.log, ['Set document title']);
  assert.equal(done.output, path.join(root, 'out', 'two-pages.pdf'));
  assert.deepEqual(Object.keys(missing).sort(), ['error', 'path']);
  try {
    const info = execFileSync('pdfinfo', [done.output]).toString();
    assert.match(info, /^Title:\s+Titled$/m);
  } catch (e) {
    if (e.code !== 'ENOENT') throw e;
  }

  const unknown = await call('action_run', { steps: [{ step: 'Set_Title' }], paths: ['two-pages.pdf'], folder: 'never' });
  assert.equal(unknown.isError, true);
  assert.equal(unknown.content[0].text, 'unknown step Set_Title');
  assert.equal(fs.existsSync(path.join(root, 'never')), false);

  const opened = await call('doc_open', { path: 'two-pages.pdf' });
  const doc = opened.structuredContent.doc;
  const language = await call('ocr_recognize', { doc, language: 'EN' });
  assert.equal(language.isError, true);
  if (status.structuredContent.available) {
    const skipped = await call('ocr_recognize', { doc, pages: [2] });
    assert.deepEqual(skipped.structuredContent,
      { pages: [{ page: 2, skipped: 'the page already contains text' }], words: 0 });
  }

  assert.deepEqual((await call('js_enabled', {})).structuredContent, { enabled: true });
  const printed = await call('js_run', { doc, script: 'this.print();' });
  assert.deepEqual(printed.structuredContent.requests, [{ print: true }]);
  assert.deepEqual((await call('js_enabled', { enabled: false })).structuredContent, { enabled: false });
  const off = await call('js_run', { doc, script: '1' });
  assert.equal(off.isError, true);
  assert.equal(off.content[0].text, 'JavaScript is turned off (Preferences \u25B8 JavaScript)');
} finally {
  await client.close();
  fs.rmSync(root, { recursive: true, force: true });
}
console.log('passed');
