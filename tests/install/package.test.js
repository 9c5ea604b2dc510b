// The Debian package as a Debian user meets it: the build makes it under the one version, lintian and the
// desktop's validators accept it, apt installs it, /usr/bin/lumarello runs with its tray icon and captures,
// and apt's purge takes every file of it away again while the user's own files stay.
// It installs into /usr of this machine, so it runs only as root; the other suites run the build
// tree's program (LUMARELLO_BINARY) and never the installed one.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, lstatSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startSession, makeHome, waitFor } from '../e2e/lib/x11.js';
import { startApp } from '../e2e/lib/app.js';
import { startWatcher } from '../e2e/lib/status-notifier.js';
import { waitForStatus } from '../e2e/lib/road.js';

const BUILD = process.env.LUMARELLO_BUILD_DIR;
const VERSION = process.env.LUMARELLO_VERSION;
const skip = process.getuid() === 0 ? false : 'installing a package into /usr needs root';
const PROGRAM = '/usr/bin/lumarello';

const run = (command, args) => execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
const apt = (args) => execFileSync('apt-get', ['-o', 'DPkg::Lock::Timeout=900', '-y', '-q', ...args], {
  encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
});
const installed = () => spawnSync('dpkg-query', ['-W', '-f=${Status}', 'lumarello'], { encoding: 'utf8' }).stdout.includes('ok installed');
const packageFile = () => join(BUILD, 'package', `lumarello_${VERSION}_${run('dpkg', ['--print-architecture']).trim()}.deb`);

// A package left installed by a run that was stopped half-way goes, so that no later suite meets it.
after(() => { if (!skip && installed()) apt(['purge', 'lumarello']); });

test('the build makes the package under the one version, and lintian and the validators find no error', { skip }, () => {
  execFileSync('cmake', ['--build', BUILD, '--target', 'deb'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const deb = packageFile();
  assert.ok(existsSync(deb), `${deb} is in the build folder`);
  const field = (name) => run('dpkg-deb', ['-f', deb, name]).trim();
  assert.equal(field('Package'), 'lumarello');
  assert.equal(field('Version'), VERSION);
  const depends = field('Depends').split(',').map((d) => d.trim().split(' ')[0]);
  for (const library of ['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libsecret-1-0']) assert.ok(depends.includes(library), `Depends names ${library}: ${depends}`);
  assert.deepEqual(depends.filter((d) => d.endsWith('-dev')), [], 'no build-only package in Depends');
  for (const wanted of ['xdg-desktop-portal', 'xdg-desktop-portal-backend', 'gnome-keyring', 'gnome-shell-extension-appindicator']) {
    assert.match(field('Recommends'), new RegExp(`\\b${wanted}\\b`));
  }

  const lintian = spawnSync('lintian', ['--fail-on', 'error', deb], { encoding: 'utf8' });
  assert.equal(lintian.status, 0, lintian.stdout + lintian.stderr);
  assert.doesNotMatch(lintian.stdout, /^E: /m);

  const tree = mkdtempSync(join(tmpdir(), 'lumarello-deb-'));
  try {
    run('dpkg-deb', ['-x', deb, tree]);
    const desktop = spawnSync('desktop-file-validate', [join(tree, 'usr/share/applications/com.dravox.lumarello.desktop')], { encoding: 'utf8' });
    assert.equal(desktop.status, 0, desktop.stdout + desktop.stderr);
    assert.doesNotMatch(desktop.stdout, /error:/);
    const metainfo = join(tree, 'usr/share/metainfo/com.dravox.lumarello.metainfo.xml');
    const appstream = spawnSync('appstreamcli', ['validate', '--no-net', metainfo], { encoding: 'utf8' });
    assert.equal(appstream.status, 0, appstream.stdout + appstream.stderr);
    assert.match(readFileSync(metainfo, 'utf8'), new RegExp(`<release version="${VERSION.replaceAll('.', '\\.')}"`));
  } finally {
    rmSync(tree, { recursive: true, force: true });
  }
});

test('apt installs it; /usr/bin/lumarello shows its tray icon and captures; purge leaves none of its files', { skip }, async () => {
  assert.ok(!installed() && !existsSync(PROGRAM), `${PROGRAM} is not there before the package brings it`);
  // The desktop pieces it recommends are not this machine's to change.
  apt(['install', '--no-install-recommends', packageFile()]);
  const files = run('dpkg-query', ['-L', 'lumarello']).split('\n').filter((p) => p && !lstatSync(p).isDirectory());
  for (const path of [PROGRAM, '/usr/lib/lumarello/page-process/liblumarello_hand_bytes.so',
    '/usr/share/applications/com.dravox.lumarello.desktop', '/usr/share/metainfo/com.dravox.lumarello.metainfo.xml',
    '/usr/share/doc/lumarello/copyright', '/usr/share/doc/lumarello/changelog.gz', '/usr/share/man/man1/lumarello.1.gz',
    '/usr/share/icons/hicolor/16x16/apps/lumarello.png', '/usr/share/icons/hicolor/512x512/apps/lumarello.png']) {
    assert.ok(files.includes(path), `the package installs ${path}`);
  }

  const session = await startSession();
  const watcher = await startWatcher(session);
  const home = makeHome();
  try {
    const app = await startApp(session, home, { binary: PROGRAM });
    try {
      await waitFor(() => watcher.items.length === 1, { what: 'the tray item to register' });
      const item = await watcher.item(watcher.items[0]);
      const props = await item.properties();
      assert.deepEqual([props.Id, props.IconName], ['com.dravox.lumarello', 'lumarello']);
      // The engine's page process loads the program's part from /usr/lib/lumarello.
      const maps = () => readdirSync('/proc').filter((p) => /^\d+$/.test(p)).some((pid) => {
        try {
          return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1] === String(app.proc.pid) &&
            readFileSync(`/proc/${pid}/maps`, 'utf8').includes('/usr/lib/lumarello/page-process/liblumarello_hand_bytes.so');
        } catch {
          return false;
        }
      });
      await waitFor(maps, { what: 'the page process to load /usr/lib/lumarello/page-process' });
      const menu = await item.menu(props.Menu);
      const select = (await menu.entries()).find((e) => e.label === 'Select');
      await menu.click(select.id);
      await waitForStatus(app, 'Select area');
      assert.equal(await app.page.exec("return document.getElementById('selectionStage').hidden"), false);
    } finally {
      await app.stop();
    }
    assert.match(home.read('.config/autostart/com.dravox.lumarello.desktop'), /^Exec="\/usr\/bin\/lumarello" --start-hidden$/m);

    apt(['purge', 'lumarello']);
    assert.ok(!installed(), 'the package is gone');
    assert.deepEqual(files.filter((path) => existsSync(path)), [], 'no file of the package is left');
    for (const folder of ['/usr/lib/lumarello', '/usr/share/doc/lumarello']) assert.ok(!existsSync(folder), `${folder} is gone`);
    // What the program made for the user is the user's.
    assert.ok(existsSync(join(home.home, '.config/autostart/com.dravox.lumarello.desktop')), 'the autostart entry stays');
    assert.ok(existsSync(join(home.home, '.local/share/com.dravox.lumarello')), 'the data folder stays');
  } finally {
    watcher.stop();
    home.remove();
    await session.stop();
  }
});
