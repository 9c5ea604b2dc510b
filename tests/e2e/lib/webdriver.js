// A small WebDriver client over HTTP for WebKitWebDriver.
import { spawn } from 'node:child_process';
import { waitFor } from './x11.js';
import { freePort } from './ports.js';

// `as` runs the driver as another user ({uid, gid}), for sessions that belong to that user.
export async function startDriver(env, as = {}) {
  const port = await freePort();
  const proc = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'], ...as });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' });
  return {
    base,
    stderr: () => stderr,
    async stop() {
      if (proc.exitCode === null) proc.kill('SIGTERM');
    },
  };
}

async function call(method, url, body, timeoutMs = 120000) {
  const response = await fetch(url, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`WebDriver ${method} ${url}: ${json.value?.error}: ${json.value?.message}`);
  return json.value;
}

// Attaches to a program started with WEBKIT_INSPECTOR_SERVER set to inspectorAddress.
export async function attach(driver, inspectorAddress) {
  const value = await waitFor(
    () => call('POST', `${driver.base}/session`, {
      // A loaded machine runs the heavier page scripts (thousands of calls) past the driver's
      // default 30 s; the request itself still ends at its own time-out.
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { targetAddress: inspectorAddress }, timeouts: { script: 110000 } } },
    }, 15000),
    { timeout: 20000, interval: 250, what: 'a WebDriver session' },
  );
  const session = `${driver.base}/session/${value.sessionId}`;
  const client = {
    // Runs a function body in the page; its return value comes back as JSON.
    exec: (script, ...args) => call('POST', `${session}/execute/sync`, { script, args }),
    // Runs an async function body; resolves with what it returns.
    execAsync: (script, ...args) =>
      call('POST', `${session}/execute/async`, {
        script: `const done = arguments[arguments.length - 1]; (async () => { ${script} })().then(done, (e) => done({ __error: String(e && e.message || e) }));`,
        args,
      }),
    title: () => call('GET', `${session}/title`),
    url: () => call('GET', `${session}/url`),
    navigate: (url) => call('POST', `${session}/url`, { url }),
    screenshot: () => call('GET', `${session}/screenshot`),
    // WebDriver input actions (pointer and keys), for sessions without a way to move the real pointer.
    perform: (actions) => call('POST', `${session}/actions`, { actions }),
    rect: (selector) => client.exec(`const r = document.querySelector(arguments[0])?.getBoundingClientRect(); return r ? {x: r.x, y: r.y, width: r.width, height: r.height} : null;`, selector),
    status: () => client.exec(`return document.getElementById('status')?.textContent ?? null;`),
    async close() {
      try {
        await call('DELETE', session);
      } catch {
        // The program may already be gone.
      }
    },
  };
  return client;
}
