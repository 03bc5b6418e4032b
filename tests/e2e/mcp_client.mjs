// Drives `quirewell-cli mcp --root DIR` through the reference client as an AI client would.
// Usage: node mcp_client.mjs QUIREWELL_CLI FIXTURES_DIR
// Exit status: 0 passed, 1 failed, 77 skipped (the client package is not installed).
import assert from 'node:assert/strict';

import { Client, StdioClientTransport, McpError, LATEST_PROTOCOL_VERSION } from './sdk.mjs';

const [cli, fixtures] = process.argv.slice(2);
const transport = new StdioClientTransport({ command: cli, args: ['mcp', '--root', fixtures], stderr: 'pipe' });
const client = new Client({ name: 'quirewell-e2e', version: '1.0.0' });

// Tools that other parts of the program bring; until they are built the server names them unknown.
const notBuilt = (error) => error instanceof McpError && error.code === -32602 && /^unknown tool /.test(error.message.replace(/^MCP error -32602: /, ''));
const skipped = [];

let exit = null;
try {
  // The client asks for a newer protocol than the server's and accepts 2025-06-18.
  assert.notEqual(LATEST_PROTOCOL_VERSION, '2025-06-18');
  await client.connect(transport);
  transport._process.once('exit', (code, signal) => { exit = { code, signal }; });

  const server = client.getServerVersion();
  assert.equal(server.name, 'quirewell');
  assert.equal(server.version, '0.2.1');
  assert.match(client.getInstructions() ?? '', /^Quirewell edits PDFs\./);

  const { tools } = await client.listTools();
  assert.equal(tools.length, 123);
  assert.ok(tools.every((t) => t.annotations.openWorldHint === false));

  const opened = await client.callTool({ name: 'doc_open', arguments: { path: 'two-pages.pdf' } });
  assert.equal(opened.isError, false);
  assert.equal(opened.structuredContent.doc, 1);
  assert.equal(opened.structuredContent.pages, 2);
  assert.deepEqual(JSON.parse(opened.content[0].text), opened.structuredContent);

  const info = await client.callTool({ name: 'doc_info', arguments: { doc: 1 } });
  assert.equal(info.structuredContent.pages.length, 2);
  assert.equal(info.structuredContent.title, 'Two pages');
  assert.deepEqual(info.structuredContent.security, { protected: false });

  try {
    const found = await client.callTool({ name: 'text_find', arguments: { doc: 1, query: 'Beta' } });
    assert.equal(found.isError, false);
    assert.equal(JSON.stringify(found.structuredContent).includes('"page":2'), true);
  } catch (e) {
    if (!notBuilt(e)) throw e;
    skipped.push('text_find');
  }

  let rendered = false;
  try {
    const page = await client.callTool({ name: 'page_render', arguments: { doc: 1, page: 1, dpi: 36 } });
    assert.equal(page.content[0].type, 'image');
    assert.equal(Buffer.from(page.content[0].data, 'base64').subarray(1, 4).toString(), 'PNG');
    rendered = true;
  } catch (e) {
    if (!notBuilt(e)) throw e;
    skipped.push('page_render');
  }

  // An unknown tool is a protocol error; a failing tool a result flagged as an error.
  await assert.rejects(client.callTool({ name: 'nope', arguments: {} }), (e) => e instanceof McpError && e.code === -32602);
  const failed = await client.callTool({ name: 'doc_info', arguments: { doc: 9 } });
  assert.equal(failed.isError, true);
  assert.equal(failed.content[0].text, 'no open document with id 9 (see doc_list)');

  const { resources } = await client.listResources();
  assert.deepEqual(resources.map((r) => r.name),
    ['two-pages.pdf (information)', 'two-pages.pdf (text)', 'two-pages.pdf, page 1', 'two-pages.pdf, page 2']);
  const infoResource = await client.readResource({ uri: 'quirewell://doc/1/info' });
  assert.equal(JSON.parse(infoResource.contents[0].text).title, 'Two pages');
  if (rendered) {
    const image = await client.readResource({ uri: 'quirewell://doc/1/page/2/image?dpi=30' });
    assert.equal(image.contents[0].mimeType, 'image/png');
    assert.equal(Buffer.from(image.contents[0].blob, 'base64').subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
  }
  await assert.rejects(client.readResource({ uri: 'quirewell://doc/1/info/' }),
    (e) => e instanceof McpError && e.code === -32602);
} finally {
  await client.close();
}

// The server ends by itself once its input is closed.
for (let i = 0; i < 50 && exit === null; ++i) await new Promise((r) => setTimeout(r, 100));
assert.deepEqual(exit, { code: 0, signal: null });
console.log(skipped.length ? `passed; not in this build: ${skipped.join(', ')}` : 'passed');
