// The reference MCP client classes; without the package installed the test is skipped (status 77).
let sdk;
try {
  sdk = {
    ...(await import('@modelcontextprotocol/sdk/client/index.js')),
    ...(await import('@modelcontextprotocol/sdk/client/stdio.js')),
    ...(await import('@modelcontextprotocol/sdk/types.js')),
  };
} catch (e) {
  console.log(`SKIP: @modelcontextprotocol/sdk is not installed (${e.code ?? e.message}); run npm install in tests/e2e`);
  process.exit(77);
}
export const { Client, StdioClientTransport, McpError, LATEST_PROTOCOL_VERSION } = sdk;
