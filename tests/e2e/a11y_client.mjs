// The accessibility, PDF/A, comparison and export tools through the reference client, on a copy of
// the fixtures in a scratch folder.
// Usage: node a11y_client.mjs QUIREWELL_CLI FIXTURES_DIR
// Exit status: 0 passed, 1 failed, 77 skipped (the client package is not installed).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Client, StdioClientTransport } from './sdk.mjs';

const [cli, fixtures] = process.argv.slice(2);
const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'qw-a11y-client-')));
fs.copyFileSync(path.join(fixtures, 'two-pages.pdf'), path.join(root, 'two-pages.pdf'));
const transport = new StdioClientTransport({ command: cli, args: ['mcp', '--root', root], stderr: 'pipe' });
const client = new Client({ name: 'quirewell-a11y-e2e', version: '1.0.0' });
const call = async (name, args) => client.callTool({ name, arguments: args });

try {
  await client.connect(transport);
  assert.equal((await call('doc_open', { path: 'two-pages.pdf' })).structuredContent.doc, 1);

  const check = await call('accessibility_check', { doc: 1, categories: ['tables'] });
  assert.equal(check.isError, false);
  assert.deepEqual(check.structuredContent.results.map((r, i) => (r.status === 'skipped') === (i < 24 || i > 28)),
    Array(32).fill(true));
  assert.deepEqual(JSON.parse(check.content[0].text), check.structuredContent);

  const report = await call('accessibility_report', { doc: 1, path: 'report.html' });
  assert.equal(report.structuredContent.path, path.join(root, 'report.html'));
  assert.match(fs.readFileSync(path.join(root, 'report.html'), 'utf8'), /two-pages\.pdf/);

  const level = await call('pdfa_verify', { doc: 1, level: '4b' });
  assert.equal(level.isError, true);
  assert.equal(level.content[0].text, 'unknown PDF/A level "4b" (2b or 3b)');
  const converted = await call('pdfa_convert', { doc: 1, level: 'PDF/A-3B' });
  assert.equal(converted.structuredContent.level, 'PDF/A-3b');
  // Helvetica is drawn and not embedded: nothing claims the file is PDF/A, and the font is named.
  assert.equal(converted.structuredContent.declared.pdfa, null);
  assert.equal(converted.structuredContent.compliant, false);
  assert.ok(converted.structuredContent.issues.some((i) => i.message === "The font Helvetica isn't embedded"));

  const same = await call('doc_compare', { doc: 1, other: 1 });
  assert.equal(same.structuredContent.identical, true);
  const other = await call('doc_compare', { doc: 1, other: -1 });
  assert.equal(other.isError, true);
  assert.equal(other.content[0].text, 'no open document -1');

  const exported = await call('doc_export_office', { doc: 1, path: 'two.htm' });
  assert.equal(exported.structuredContent.format, 'html');
  assert.equal(exported.structuredContent.bytes, fs.statSync(path.join(root, 'two.htm')).size);
} finally {
  await client.close();
  fs.rmSync(root, { recursive: true, force: true });
}
console.log('passed');
