// The comment and link tools through the reference MCP client, on a copy of the fixture.
// Usage: node mcp_comments.mjs QUIREWELL_CLI
// Exit status: 0 passed, 1 failed, 77 skipped (the client package is not installed).
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Client, StdioClientTransport } from './sdk.mjs';

const [cli] = process.argv.slice(2);
const root = mkdtempSync(join(tmpdir(), 'qw-mcp-comments-'));
copyFileSync(join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'two-pages.pdf'), join(root, 'two-pages.pdf'));
const transport = new StdioClientTransport({ command: cli, args: ['mcp', '--root', root], stderr: 'pipe' });
const client = new Client({ name: 'quirewell-e2e-comments', version: '1.0.0' });
const call = (name, args) => client.callTool({ name, arguments: args });

try {
  await client.connect(transport);
  assert.equal((await call('doc_open', { path: 'two-pages.pdf' })).structuredContent.doc, 1);

  const added = await call('comment_add', { doc: 1, page: 2, type: 'highlight', find: 'beta', contents: 'why?' });
  assert.equal(added.isError, false, added.content[0].text);
  assert.equal(added.structuredContent.undo, 'Add highlight');
  assert.equal(added.structuredContent.comment.lines, 1);
  const { id } = added.structuredContent.comment;

  const replied = await call('comment_reply', { doc: 1, id, text: 'because' });
  assert.equal(replied.structuredContent.undo, 'Reply');
  const listed = (await call('comment_list', { doc: 1 })).structuredContent;
  assert.equal(listed.count, 1);
  assert.equal(listed.comments[0].contents, 'why?');
  assert.deepEqual(listed.comments[0].replies.map((r) => r.contents), ['because']);

  const refused = await call('comment_add', { doc: 1, page: 1, type: 'Highlight' });
  assert.equal(refused.isError, true);
  assert.equal(refused.content[0].text, 'unknown comment type "Highlight"');

  const link = await call('link_add', { doc: 1, page: 1, rect: [72, 72, 200, 100], to_page: 2 });
  assert.equal(link.structuredContent.undo, 'Add link');
  const links = (await call('link_list', { doc: 1 })).structuredContent;
  assert.deepEqual(links.links.map((l) => [l.page, l.to_page]), [[1, 2]]);

  const hidden = await call('comments_hide', { doc: 1 });
  assert.deepEqual(hidden.structuredContent, { hidden: true });

  const saved = await call('doc_save', { doc: 1, path: 'commented.pdf' });
  assert.equal(saved.isError, false, saved.content[0].text);
} finally {
  await client.close();
  rmSync(root, { recursive: true, force: true });
}
console.log('passed');
