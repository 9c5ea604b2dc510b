import { test, expect, openPage } from './fixtures.js';
import {
  BLUE, RED, makePicture, emitDrop, dropPaths, expectStatus, loadBase, recordStatuses, statuses,
  callsOf, exportedPng, pngPixels, typeText,
} from './layers-support.js';

const GREEN = [30, 200, 60, 255];

// A synthetic drag event carrying files, dispatched at the element under a point.
function dispatchFileDrag(page, type, files, { x = 300, y = 300, target = null } = {}) {
  return page.evaluate(async ({ type, files, x, y, target }) => {
    const dt = new DataTransfer();
    // A made-up transfer ignores drop effects; this one remembers what the page asks for.
    let effect = 'none';
    Object.defineProperty(dt, 'dropEffect', { get: () => effect, set: (v) => { effect = v; } });
    for (const f of files) {
      const bytes = f.picture
        ? await (await fetch(globalThis.__pictures[f.picture])).arrayBuffer()
        : new TextEncoder().encode('just text');
      dt.items.add(new File([bytes], f.name, { type: f.type }));
    }
    const el = target ? document.querySelector(target) : document.elementFromPoint(x, y);
    const event = new DragEvent(type, { bubbles: true, cancelable: true, composed: true, dataTransfer: dt, clientX: x, clientY: y });
    let reachedTarget = false;
    el.addEventListener(type, () => { reachedTarget = true; }, { once: true });
    el.dispatchEvent(event);
    return { prevented: event.defaultPrevented, reachedTarget, dropEffect: dt.dropEffect };
  }, { type, files, x, y, target });
}

const isHighlighted = (page) => page.evaluate(() => document.getElementById('workspace').classList.contains('drag-active'));

// The first-run panel would cover the page; it is dismissed in an earlier run.
const SEEN = { storage: { lumarelloFirstRunSeen: '1' } };

test.beforeEach(async ({ page }) => {
  await openPage(page, SEEN);
});

test('a native drag highlights the workspace; a drop of several files adds only the first', async ({ page }) => {
  await makePicture(page, '/pics/base.png', 400, 300, 'rgb(40,120,200)');
  await makePicture(page, '/pics/red.png', 100, 50, 'rgb(220,30,30)');

  await emitDrop(page, { type: 'enter', paths: ['/pics/base.png'] });
  expect(await isHighlighted(page)).toBe(true);
  await expectStatus(page, 'Drop image to edit');
  const look = await page.evaluate(() => {
    const after = getComputedStyle(document.getElementById('workspace'), '::after');
    const hint = getComputedStyle(document.getElementById('hint'), '::after');
    const shell = getComputedStyle(document.getElementById('canvasShell'));
    return {
      overlay: [after.content, after.position, after.zIndex, after.pointerEvents, after.top, after.borderTopStyle],
      hint: [hint.content, hint.fontWeight, hint.color],
      shell: [shell.outlineStyle, shell.outlineWidth, shell.outlineOffset],
    };
  });
  expect(look.overlay).toEqual(['"Drop image to edit"', 'fixed', '500', 'none', '14px', 'dashed']);
  expect(look.hint).toEqual(['"\\a Drop image here"', '700', 'rgb(217, 251, 255)']);
  expect(look.shell).toEqual(['dashed', '3px', '-8px']);
  await emitDrop(page, { type: 'leave' });
  expect(await isHighlighted(page)).toBe(false);

  // First picture onto the empty workspace: the base image; the second path is ignored.
  await dropPaths(page, ['/pics/base.png', '/pics/red.png']);
  await expectStatus(page, '400 x 300');
  expect(await isHighlighted(page)).toBe(false);
  const overlay = await page.evaluate(() => getComputedStyle(document.getElementById('workspace'), '::after').content);
  expect(overlay).toBe('none');

  await dropPaths(page, ['/pics/red.png', '/pics/base.png']);
  await expectStatus(page, 'Image overlay added');
  expect((await callsOf(page, 'load_image_file_as_data_url')).map((a) => a.path)).toEqual(['/pics/base.png', '/pics/red.png']);

  // One layer, 100 x 50 at (150, 125).
  const png = await pngPixels(page, await exportedPng(page), [[150, 125], [149, 125], [150, 124], [249, 174], [250, 174], [249, 175]]);
  expect(png.at).toEqual([RED, BLUE, BLUE, RED, BLUE, BLUE]);
});

const NATIVE_FAILURES = [
  { name: 'a text file', payload: { type: 'drop', paths: ['/docs/notes.txt'] }, answer: { error: 'Unsupported image type. Use PNG, JPG, WEBP, GIF, or BMP.' }, status: 'Drop failed: Unsupported image type. Use PNG, JPG, WEBP, GIF, or BMP.' },
  { name: 'a folder', payload: { type: 'drop', paths: ['/docs'] }, answer: { error: 'Dropped path is not a file.' }, status: 'Drop failed: Dropped path is not a file.' },
  { name: 'no path', payload: { type: 'drop', paths: [] }, answer: null, status: 'No dropped file path' },
  { name: 'bytes that are no picture', payload: { type: 'drop', paths: ['/docs/fake.png'] }, answer: { value: 'data:image/png;base64,aGVsbG8=' }, status: 'Image load failed' },
];

for (const c of NATIVE_FAILURES) {
  test(`a native drop of ${c.name} shows "${c.status}"`, async ({ page }) => {
    await loadBase(page, 400, 300, 'rgb(40,120,200)');
    await page.evaluate((answer) => {
      window.__fakeHost.responders.load_image_file_as_data_url = async () => {
        if (answer.error) throw answer.error;
        return answer.value;
      };
    }, c.answer ?? {});
    await emitDrop(page, { type: 'enter', paths: c.payload.paths });
    expect(await isHighlighted(page)).toBe(true);
    await emitDrop(page, c.payload);
    await expectStatus(page, c.status);
    expect(await isHighlighted(page)).toBe(false);
    const loads = await callsOf(page, 'load_image_file_as_data_url');
    expect(loads.length).toBe(c.answer ? 2 : 1); // the base image's load, and this one when it has a path
  });
}

test('a subscription failure leaves the page working without the native path', async ({ page }) => {
  await page.addInitScript(() => {
    const original = window.__fakeHost.defaults['plugin:event|listen'];
    window.__fakeHost.defaults['plugin:event|listen'] = (args) => {
      if (args.event === 'shell://drag-drop') throw 'event service down';
      return original(args);
    };
  });
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  await openPage(page, SEEN);
  await expect.poll(() => warnings.some((w) => w.includes('event service down'))).toBe(true);
  await expectStatus(page, 'Set base URL');
});

test('document drags: only drags that carry an image file are taken', async ({ page }) => {
  await makePicture(page, '/pics/red.png', 300, 200, 'rgb(220,30,30)');
  await makePicture(page, '/pics/green.png', 100, 50, 'rgb(30,200,60)');
  await makePicture(page, '/pics/blue.png', 80, 80, 'rgb(40,120,200)');
  const text = { name: 'notes.txt', type: 'text/plain' };
  const red = { name: 'red.png', type: 'image/png', picture: '/pics/red.png' };
  const green = { name: 'green.png', type: 'image/png', picture: '/pics/green.png' };
  const blue = { name: 'blue.png', type: 'image/png', picture: '/pics/blue.png' };

  expect(await dispatchFileDrag(page, 'dragenter', [text])).toMatchObject({ prevented: false, reachedTarget: true });
  expect(await isHighlighted(page)).toBe(false);
  await expectStatus(page, 'Set base URL');

  expect(await dispatchFileDrag(page, 'dragenter', [text, red])).toMatchObject({ prevented: true, reachedTarget: false });
  expect(await dispatchFileDrag(page, 'dragover', [text, red])).toEqual({ prevented: true, reachedTarget: false, dropEffect: 'copy' });
  expect(await isHighlighted(page)).toBe(true);
  await expectStatus(page, 'Drop image to edit');
  await dispatchFileDrag(page, 'dragleave', [red], { x: 300, y: 300 });
  expect(await isHighlighted(page)).toBe(true);
  await dispatchFileDrag(page, 'dragleave', [red], { x: 0, y: 300 });
  expect(await isHighlighted(page)).toBe(false);

  // Empty workspace: the first image file becomes the base; then one layer from the next drop.
  expect((await dispatchFileDrag(page, 'drop', [text, red, green])).prevented).toBe(true);
  await expectStatus(page, '300 x 200');
  await dispatchFileDrag(page, 'dragover', [green]);
  await dispatchFileDrag(page, 'drop', [text, green, blue]);
  await expectStatus(page, 'Image overlay added');
  expect(await isHighlighted(page)).toBe(false);
  // green is 100 x 50 at (100, 75); a blue layer would lie on top at (110, 60)-(190, 140)
  const png = await pngPixels(page, await exportedPng(page), [[105, 80], [150, 100], [50, 50]]);
  expect(png.at).toEqual([GREEN, GREEN, RED]);
  expect(await callsOf(page, 'load_image_file_as_data_url')).toEqual([]);
});

const TEXT_CASES = [
  { via: 'native', typed: 'Hello', ends: 'Text committed' },
  { via: 'native', typed: '', ends: 'Text canceled' },
  { via: 'document', typed: 'Hello', ends: 'Text committed' },
];

for (const c of TEXT_CASES) {
  test(`a ${c.via} drop while ${c.typed ? 'a text' : 'an empty text'} is edited finishes it first`, async ({ page }) => {
    await loadBase(page, 800, 500, 'rgb(40,120,200)');
    await makePicture(page, '/pics/red.png', 200, 100, 'rgb(220,30,30)');
    await typeText(page, 100, 100, c.typed);
    await recordStatuses(page);
    if (c.via === 'native') {
      await dropPaths(page, ['/pics/red.png']);
    } else {
      const r = await dispatchFileDrag(page, 'drop', [{ name: 'red.png', type: 'image/png', picture: '/pics/red.png' }], { target: '.text-editor' });
      expect(r.reachedTarget).toBe(false);
    }
    await expectStatus(page, 'Image overlay added');
    await expect(page.locator('.text-editor')).toHaveCount(0);
    const seen = await statuses(page);
    expect(seen).toContain(c.ends);
    expect(seen.indexOf(c.ends)).toBeLessThan(seen.indexOf('Image overlay added'));
    if (c.via === 'native') expect(seen.indexOf(c.ends)).toBeLessThan(seen.indexOf('Loading dropped image...'));
  });
}
