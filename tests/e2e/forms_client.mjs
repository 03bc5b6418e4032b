// The form tools through the reference client: `quirewell-cli mcp --root FIXTURES`, nothing written.
// Usage: node forms_client.mjs QUIREWELL_CLI FIXTURES_DIR
// Exit status: 0 passed, 1 failed, 77 skipped (the client package is not installed).
import assert from 'node:assert/strict';

import { Client, StdioClientTransport } from './sdk.mjs';

const [cli, fixtures] = process.argv.slice(2);
const transport = new StdioClientTransport({ command: cli, args: ['mcp', '--root', fixtures], stderr: 'pipe' });
const client = new Client({ name: 'quirewell-forms-e2e', version: '1.0.0' });
const call = async (name, args) => client.callTool({ name, arguments: args });

try {
  await client.connect(transport);
  assert.equal((await call('doc_open', { path: 'two-pages.pdf' })).isError, false);

  const added = await call('form_add_field', { doc: 1, page: 1, type: 'text', rect: [72.2, 100, 200, 120] });
  assert.equal(added.isError, false);
  assert.equal(added.structuredContent.field, 'Text1');
  assert.equal(added.structuredContent.undo, 'Add field');
  await call('form_add_field', { doc: 1, page: 2, type: 'checkbox', name: 'Box', rect: [50, 50, 64, 64] });

  const filled = await call('form_fill', { doc: 1, values: { Text1: 2.50, Box: true } });
  assert.equal(filled.structuredContent.filled, 2);
  assert.equal(filled.structuredContent.undo, 'Fill in form');

  const report = (await call('form_fields', { doc: 1 })).structuredContent;
  assert.equal(report.count, 2);
  const [text, box] = report.fields;
  assert.deepEqual([text.name, text.value, text.rect[0]], ['Text1', '2.5', 72.19999694824219]);
  assert.deepEqual([box.name, box.value, box.page, box.rect], ['Box', true, 2, [50, 50, 64, 64]]);

  const actions = await call('form_set_actions', {
    doc: 1, field: 'Text1', actions: [{ trigger: 'on_focus', url: 'https://example.invalid/' }],
  });
  assert.deepEqual(actions.structuredContent, {
    actions: [{ trigger: 'on_focus', url: 'https://example.invalid/' }], field: 'Text1',
  });

  const failures = [
    ['form_fill', { doc: 1, values: { Text1: null } },
      'Text1: use a string (text, radio option, choice), true/false (check box) or an array (multi-select list)'],
    ['form_set_props', { doc: 1, field: 'Text1', flags: {} }, 'nothing to change'],
    ['form_tab_order', { doc: 1, order: 'Row' }, 'unknown order "Row" (row, column, structure, annotations)'],
    ['form_set_script', { doc: 1, field: 'Text1', event: 'Format', script: '1' },
      'unknown field event "Format" (keystroke, format, validate, calculate, mouse_up)'],
    ['form_fields', { doc: 0 }, 'doc must be positive'],
  ];
  for (const [name, args, message] of failures) {
    const result = await call(name, args);
    assert.equal(result.isError, true, name);
    assert.equal(result.content[0].text, message);
  }
  // Failures changed nothing: the last step is still the action change.
  const info = await call('doc_list', {});
  assert.match(JSON.stringify(info.structuredContent), /"undo":"Change field properties"/);

  // A missing field, a value of the wrong type and a read-only field fail for three causes.
  const causes = [
    [{ Nope: 'x' }, 'not_found', 'there is no field named "Nope" (see form_fields)'],
    [{ Text1: 'x', Box: 'maybe' }, 'invalid_argument', '"Box" is a check box: use true or false'],
    [{ Box: false }, 'permission', '"Box" is read-only'],
  ];
  for (const [values, cause, message] of causes) {
    if (cause === 'permission') await call('form_set_props', { doc: 1, field: 'Box', read_only: true });
    const result = await call('form_fill', { doc: 1, values });
    assert.equal(result.isError, true, cause);
    assert.equal(result.content[0].text, message);
    assert.deepEqual(result.structuredContent.error, { cause, message });
  }
} finally {
  await client.close();
}
console.log('passed');
