// A document whose inspection is larger than a client accepts on one line, through the reference
// client: the connection holds and the answer still carries the inspection.
// Usage: node mcp_large.mjs QUIREWELL_CLI
// Exit status: 0 passed, 1 failed, 77 skipped (the client package is not installed).
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Client, StdioClientTransport } from './sdk.mjs';

// `pages` pages, each with `links` web links.
function linkedPdf(pages, links) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null];
  const kids = [];
  for (let p = 0; p < pages; ++p) {
    const annots = [];
    for (let l = 0; l < links; ++l) {
      const y = 40 + l * 15;
      objects.push(`<< /Type /Annot /Subtype /Link /Rect [72 ${y} 300 ${y + 12}] /Border [0 0 0] ` +
                   `/A << /S /URI /URI (https://example.com/manual/chapter-${p}/section-${l}/a-long-address-for-each-link) >> >>`);
      annots.push(`${objects.length} 0 R`);
    }
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [${annots.join(' ')}] >>`);
    kids.push(`${objects.length} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  let out = '%PDF-1.7\n';
  const offsets = [];
  objects.forEach((body, i) => { offsets.push(out.length); out += `${i + 1} 0 obj\n${body}\nendobj\n`; });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return out;
}

const [cli] = process.argv.slice(2);
const root = mkdtempSync(join(tmpdir(), 'qw-mcp-large-'));
writeFileSync(join(root, 'manual.pdf'), linkedPdf(1000, 40), 'latin1');
writeFileSync(join(root, 'larger.pdf'), linkedPdf(1500, 40), 'latin1');
const transport = new StdioClientTransport({ command: cli, args: ['mcp', '--root', root], stderr: 'pipe' });
const client = new Client({ name: 'quirewell-e2e-large', version: '1.0.0' });

try {
  await client.connect(transport);
  const opened = await client.callTool({ name: 'doc_open', arguments: { path: 'manual.pdf' } });
  assert.equal(opened.isError, false);
  const info = await client.callTool({ name: 'doc_info', arguments: { doc: 1 } });
  assert.equal(info.isError, false, info.content?.[0]?.text);
  assert.equal(info.structuredContent.pages.length, 1000);
  assert.equal(info.structuredContent.links.length, 40000);
  assert.ok(!info.content[0].text.startsWith('{'), 'the text item is a note, not a second copy');
  // An inspection too large even alone is an error whose cause is a limit, and the connection holds.
  await client.callTool({ name: 'doc_open', arguments: { path: 'larger.pdf' } });
  const larger = await client.callTool({ name: 'doc_info', arguments: { doc: 2 } });
  assert.equal(larger.isError, true);
  assert.equal(larger.structuredContent.error.cause, 'limit');
  await client.ping();
} finally {
  await client.close();
  rmSync(root, { recursive: true, force: true });
}
console.log('passed');
