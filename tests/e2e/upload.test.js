// Upload in the real program: the link on the X clipboard, the upload token in the Secret
// Service (and nowhere in the home), the run-only token without one, the token an earlier run
// left in the settings record, and the admin gallery link in the default handler.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { lstatSync, readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { startEndpoint } from './lib/endpoint.js';
import { registerUrlRecorder } from './lib/opener.js';
import { pageCall } from './lib/calls.js';

// Blanks, "&", "=" and "+" must survive the admin link's query.
const TOKEN = 'Tk e2e&x=1+Q7vR';
const TOKEN_IN_QUERY = 'Tk%20e2e%26x%3D1%2BQ7vR';
const RUN_ONLY_STATUS = 'Upload token could not be stored; kept for this run only';

let endpoint;
before(async () => { endpoint = await startEndpoint({ token: TOKEN }); });
after(async () => { await endpoint?.stop(); });

const click = (app, id) => app.page.exec('document.getElementById(arguments[0]).click(); return true;', id);

async function waitForStatus(app, text) {
  await waitFor(async () => (await app.page.status()) === text, { timeout: 20000, what: `the status "${text}"` })
    .catch(async (error) => { throw new Error(`${error.message} (status: "${await app.page.status()}")`); });
}

// Actions menu → Settings, the fields typed in, Save Settings.
async function saveSettings(app, fields) {
  await click(app, 'actionsBtn');
  await click(app, 'settingsMenuBtn');
  await app.page.exec(`
    for (const [id, value] of Object.entries(arguments[0])) {
      const input = document.getElementById(id);
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
    document.getElementById('saveSettingsBtn').click();
    return true;`, fields);
}

async function settingsFields(app) {
  await click(app, 'actionsBtn');
  await click(app, 'settingsMenuBtn');
  return app.page.exec(`return Object.fromEntries(['baseUrlInput', 'uploadTokenInput', 'galleryIdInput']
    .map((id) => [id, document.getElementById(id).value]));`);
}

const storedRecord = (app) => app.page.exec("return JSON.parse(localStorage.getItem('lumarelloUploadConfig'));");

// A picture chosen through the page's file chooser becomes the base image.
async function openBaseImage(app) {
  await app.page.execAsync(`
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 48;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#2060a0';
    ctx.fillRect(0, 0, 64, 48);
    ctx.fillStyle = '#ffcc00';
    ctx.fillRect(10, 10, 20, 8);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const transfer = new DataTransfer();
    transfer.items.add(new File([blob], 'base.png', { type: 'image/png' }));
    const input = document.getElementById('imageFileInput');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return true;`);
  await waitForStatus(app, '64 x 48');
}

// Upload from the actions menu; returns the link the endpoint gave and what it received.
async function upload(app, session, run) {
  await click(app, 'actionsBtn');
  await click(app, 'uploadBtn');
  await waitForStatus(app, 'Uploaded; link copied');
  const received = await endpoint.received(run);
  assert.equal(received.length, 1);
  assert.equal(received[0].tokenAccepted, true);
  const link = await waitFor(() => session.x('xclip', ['-o', '-selection', 'clipboard']), { what: 'the clipboard' });
  return { link, received: received[0] };
}

function filesUnder(folder) {
  const found = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    const info = lstatSync(path);
    if (info.isDirectory()) found.push(...filesUnder(path));
    else if (info.isFile()) found.push(path);
  }
  return found;
}

// Files of the home holding the text, as UTF-8 or as the UTF-16 the engine's storage uses.
function filesHolding(folder, text) {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  return filesUnder(folder).filter((path) => {
    const bytes = readFileSync(path);
    return needles.some((needle) => bytes.includes(needle));
  });
}

// True while a process (the engine's helpers outlive the program by a moment) has a file
// under the folder open, so its storage may still be moving between files.
function inUse(folder) {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let fds = [];
    try {
      fds = readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;
    }
    for (const fd of fds) {
      try {
        if (readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith(`${folder}/`)) return true;
      } catch {
        // closed meanwhile
      }
    }
  }
  return false;
}

// The token is nowhere in the home; the gallery id saved beside it is in the web view's
// stored data, so the look finds what is there.
async function assertTokenNotOnDisk(home, galleryId) {
  await waitFor(() => !inUse(home.home), { what: 'the engine to close its stored data' });
  const dataTree = join(home.env.XDG_DATA_HOME, 'com.dravox.lumarello');
  assert.notDeepEqual(filesHolding(dataTree, galleryId), [], 'the saved record is on disk');
  assert.deepEqual(filesHolding(home.home, TOKEN), []);
}

describe('with a Secret Service', () => {
  let session;
  before(async () => { session = await startSession({ keyring: true }); });
  after(async () => { await session?.stop(); });

  const keyringToken = () => session.x('secret-tool', ['lookup', 'key', 'uploadToken']);

  test('a token saved in Settings lives in the keyring, not on disk, and comes back after a restart; Upload copies the link; Gallery opens the admin link', async () => {
    const home = makeHome();
    const recorder = registerUrlRecorder(home);
    const base = endpoint.base('keyring');
    const galleryId = 'e2e-keyring-gallery';
    try {
      const app = await startApp(session, home);
      try {
        await saveSettings(app, { baseUrlInput: base, uploadTokenInput: TOKEN, galleryNameInput: 'E2E', galleryIdInput: galleryId });
        await waitFor(() => keyringToken() === TOKEN, { what: 'the token in the keyring' });
        assert.equal(await app.page.status(), 'Settings saved');
        assert.deepEqual(await storedRecord(app), { baseUrl: base, galleryId, galleryName: 'E2E' });

        await openBaseImage(app);
        const { link, received } = await upload(app, session, 'keyring');
        assert.ok(link.startsWith(`${endpoint.origin}/files/`), link);
        const served = Buffer.from(await (await fetch(link)).arrayBuffer());
        assert.equal(createHash('sha256').update(served).digest('hex'), received.files[0].sha256);

        await click(app, 'actionsBtn');
        await click(app, 'galleryMenuBtn');
        await waitForStatus(app, 'Admin gallery opened');
        const opened = await waitFor(() => recorder.opened(), { what: 'the default handler' });
        assert.equal(opened, `${base}/?g=${galleryId}&token=${TOKEN_IN_QUERY}`);
      } finally {
        await app.stop();
      }
      assert.ok(!app.stderr().includes(TOKEN));
      await assertTokenNotOnDisk(home, galleryId);

      const again = await startApp(session, home);
      try {
        assert.deepEqual(await pageCall(again.page, 'shell:secret|lookup', { key: 'uploadToken', unlock: false }),
          { ok: true, value: { available: true, uploadToken: TOKEN } });
        assert.deepEqual(await settingsFields(again), { baseUrlInput: base, uploadTokenInput: TOKEN, galleryIdInput: galleryId });
      } finally {
        await again.stop();
      }
    } finally {
      recorder.remove();
      home.remove();
    }
  });

  test('a token an earlier run left in the settings record moves to the keyring and leaves the record', async () => {
    try {
      session.x('secret-tool', ['clear', 'key', 'uploadToken']);
    } catch {
      // nothing stored yet
    }
    const home = makeHome();
    const legacy = 'legacy-e2e-token';
    const record = { baseUrl: endpoint.base('legacy'), token: legacy, galleryId: 'legacy-gallery', galleryName: 'Old' };
    try {
      const first = await startApp(session, home);
      try {
        await first.page.exec("localStorage.setItem('lumarelloUploadConfig', JSON.stringify(arguments[0])); return true;", record);
      } finally {
        await first.stop();
      }
      const app = await startApp(session, home);
      try {
        await waitFor(() => keyringToken() === legacy, { what: 'the token moved to the keyring' });
        const { token, ...rest } = record;
        assert.deepEqual(await storedRecord(app), rest);
        assert.equal(await app.page.status(), 'Ready');
      } finally {
        await app.stop();
      }
    } finally {
      home.remove();
    }
  });
});

describe('without a Secret Service', () => {
  let session;
  before(async () => { session = await startSession({ keyring: false }); });
  after(async () => { await session?.stop(); });

  test('the token is kept for this run only: it uploads, is not written anywhere and is gone after a restart', async () => {
    const home = makeHome();
    const base = endpoint.base('run-only');
    const galleryId = 'e2e-run-only-gallery';
    try {
      const app = await startApp(session, home);
      try {
        await saveSettings(app, { baseUrlInput: base, uploadTokenInput: TOKEN, galleryNameInput: '', galleryIdInput: galleryId });
        await waitForStatus(app, RUN_ONLY_STATUS);
        await openBaseImage(app);
        const { link } = await upload(app, session, 'run-only');
        assert.ok(link.startsWith(`${endpoint.origin}/files/`), link);
      } finally {
        await app.stop();
      }
      assert.ok(!app.stderr().includes(TOKEN));
      await assertTokenNotOnDisk(home, galleryId);

      const again = await startApp(session, home);
      try {
        assert.equal(await again.page.status(), 'Set base URL');
        assert.deepEqual(await settingsFields(again), { baseUrlInput: base, uploadTokenInput: '', galleryIdInput: galleryId });
      } finally {
        await again.stop();
      }
    } finally {
      home.remove();
    }
  });
});
