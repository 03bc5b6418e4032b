// Redaction, added content, signing and printing through the reference client, on a copy of the
// fixtures in a scratch folder. Usage: node feature_tools_client.mjs QUIREWELL_CLI FIXTURES_DIR
// Exit status: 0 passed, 1 failed, 77 skipped (the client package is not installed).
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, mkdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Client, StdioClientTransport } from './sdk.mjs';

const [cli, fixtures] = process.argv.slice(2);
const root = mkdtempSync(join(tmpdir(), 'qw-features-client-'));
copyFileSync(join(fixtures, 'two-pages.pdf'), join(root, 'a.pdf'));
const empty = join(root, 'no-spooler');
mkdirSync(empty);
const transport = new StdioClientTransport({
  command: cli, args: ['mcp', '--root', root], stderr: 'pipe', env: { PATH: empty },
});
const client = new Client({ name: 'quirewell-features', version: '1.0.0' });

const call = async (name, args) => client.callTool({ name, arguments: args });
const ok = async (name, args) => {
  const r = await call(name, args);
  assert.equal(r.isError, false, `${name}: ${r.content?.[0]?.text}`);
  return r.structuredContent;
};
const refused = async (name, args, message) => {
  const r = await call(name, args);
  assert.equal(r.isError, true, name);
  assert.equal(r.content[0].text, message);
};

let failed = false;
try {
  await client.connect(transport);
  await ok('doc_open', { path: 'a.pdf' });

  const marked = await ok('redact_mark', { doc: 1, find: 'beta' });
  assert.deepEqual([marked.marked, marked.pages_marked, marked.undo], [1, [2], 'Add redaction mark']);
  await refused('redact_mark', { doc: 1, find: 'nowhere' }, 'nothing matched, so nothing was marked');
  assert.equal((await ok('redact_apply', { doc: 1 })).marks_pending, 0);

  const text = await ok('page_add_text', { doc: 1, page: 1, at: [72, 100], text: 'Added' });
  assert.equal(text.index, 1);
  await refused('content_update', { doc: 1, page: 1, index: 3 }, 'page 1 has no added item 3 (see content_list)');

  await refused('sign_id_create', { name: 'Client', password: '12345', path: 'id.p12' },
    'the password must have at least 6 characters');
  await ok('sign_id_create', { name: 'Client', password: 'secret1', path: 'id.p12', key: 'p256' });
  const signed = await ok('sign_document', { doc: 1, id: 'id.p12', password: 'secret1', out: 'signed.pdf' });
  assert.equal(signed.bytes, statSync(join(root, 'signed.pdf')).size);
  assert.equal(signed.signature.status, 'unknown');
  assert.deepEqual((await ok('sign_list', { doc: 1 })).signatures, [signed.signature]);
  await ok('sign_trust', { paths: ['id.p12'], password: 'secret1' });
  assert.equal((await ok('sign_list', { doc: 1 })).signatures[0].status, 'valid');

  assert.deepEqual(await ok('printers', {}), { count: 0, printers: [] });
  assert.equal((await ok('doc_print', { doc: 1, path: 'print.pdf' })).sheets, 2);
  console.log('feature tools through the reference client: passed');
} catch (e) {
  console.error(e);
  failed = true;
} finally {
  await client.close().catch(() => {});
  rmSync(root, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
