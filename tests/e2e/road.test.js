// The whole road of one capture in the real program, driven as a user would: a hidden start,
// PrintScreen, a drag, the marks, an image layer dropped from another program, Undo, Save As, Save, Upload, the link on the
// clipboard and Exit from the tray; then the written file is checked pixel by pixel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { desktop } from './lib/desktop.js';
import { knownPicture, knownColour, paintRoot, pixelAt } from './lib/screen.js';
import { encodePng, decodePng } from './lib/png.js';
import { waitForStatus, stageGeometry, dragCrop, readCanvas, editorCanvas } from './lib/road.js';
import { waitForDialog, typePathAndConfirm } from './lib/dialog.js';
import { dragFiles } from './lib/drag.js';
import { trayIconWindow, chooseTrayEntry } from './lib/tray.js';
import { startEndpoint } from './lib/endpoint.js';

const SCREEN = { width: 1280, height: 900 };
const TOKEN = 'road-token';
const RED = [255, 0, 0];
const BLUE = [0, 0, 255];
const DECORATION = [0x45, 0xdc, 0xff];

let session;
let endpoint;
before(async () => {
  session = await startSession({ ...SCREEN, tray: true, keyring: true });
  await paintRoot(session, knownPicture(SCREEN.width, SCREEN.height));
  endpoint = await startEndpoint({ token: TOKEN });
});
after(async () => {
  await endpoint?.stop();
  await session?.stop();
});

const rgba = (file) => {
  const { width, height, rgba: data } = decodePng(file);
  return { width, height, data };
};
const near = (got, want, tolerance) => want.every((v, k) => Math.abs(got[k] - v) <= tolerance);

function countColour(pic, colour, { x = 0, y = 0, w = pic.width, h = pic.height } = {}) {
  let n = 0;
  for (let j = y; j < y + h; j++) {
    for (let i = x; i < x + w; i++) {
      const p = pixelAt(pic, i, j);
      if (p[0] === colour[0] && p[1] === colour[1] && p[2] === colour[2]) n += 1;
    }
  }
  return n;
}

test('hidden start to file and link: capture, marks, layer, undo, save, upload, exit', async () => {
  const home = makeHome();
  const layerFile = join(home.home, 'layer.png');
  // 120 x 60: red left half, blue right half, so a quarter turn shows as red above blue.
  writeFileSync(layerFile, encodePng(120, 60, (x) => [...(x < 60 ? RED : BLUE), 255]));
  const savePath = join(home.home, 'road shot.png');
  const app = await startApp(session, home, { args: ['--start-hidden'] });
  const marks = {};
  let crop;
  let onScreen;
  try {
    assert.equal(app.isVisible(), false, 'started hidden');
    const hands = desktop(session, app);

    // PrintScreen; the capture closes the first-run panel that was open, and the stage takes
    // the drag.
    hands.key('Print');
    await waitForStatus(app, 'Select area');
    await hands.locate();
    assert.equal(await app.page.exec("return document.getElementById('firstRunBackdrop').hidden"), true, 'the first-run panel closed');
    const { fit } = await stageGeometry(app, SCREEN.width, SCREEN.height);
    crop = await dragCrop(app, hands, fit, [200, 150], [840, 550]);

    const canvas = await editorCanvas(app);
    const at = (x, y) => canvas.client(x, y);
    const seenOnCanvas = async () => {
      const seen = await hands.seen();
      return { down: canvas.canvasPoint(seen.pointerdown), move: canvas.canvasPoint(seen.pointermove) };
    };
    const tool = async (id) => {
      await hands.click(`[data-tool="${id}"]`);
      await waitForStatus(app, `${id} tool`);
    };
    const typeText = async (text) => {
      await waitFor(() => app.page.exec("return document.activeElement?.classList.contains('text-editor') ?? false"), { what: 'the focused text editor' });
      hands.type(text);
      await waitFor(async () => (await app.page.exec("return document.querySelector('.text-editor')?.innerText")) === text, { what: `"${text}" in the editor` });
      await hands.click('#runtimeTextDone');
      await waitForStatus(app, 'Text committed');
    };

    await tool('arrow');
    await hands.drag(at(40, 40), at(200, 40));
    marks.arrow = await seenOnCanvas();
    await tool('rect');
    await hands.drag(at(40, 90), at(200, 180));
    marks.box = await seenOnCanvas();
    await tool('highlight');
    await hands.drag(at(40, 230), at(200, 230));
    marks.highlight = await seenOnCanvas();
    await tool('text');
    await hands.clickAt(...at(40, 290));
    marks.text = (await seenOnCanvas()).down;
    await typeText('Road 11');
    await tool('filledtext');
    await hands.drag(at(400, 40), at(600, 150));
    marks.textBox = await seenOnCanvas();
    await typeText('Boxed');

    // The image layer: the file dragged from another program and dropped onto the canvas.
    const [dropX, dropY] = hands.toScreen(...at(560, 330));
    await dragFiles(session, [layerFile], {
      to: { x: dropX, y: dropY },
      whileOver: () => app.page.exec("return document.getElementById('workspace').classList.contains('drag-active')"),
    });
    await waitForStatus(app, 'Image overlay added');
    await hands.locate();
    const layer = { x1: Math.round((crop.w - 120) / 2), y1: Math.round((crop.h - 60) / 2) };
    layer.cx = layer.x1 + 60;
    layer.cy = layer.y1 + 30;
    marks.layer = layer;

    // Turned a quarter clockwise by its knob, 34 above the middle of its top edge.
    await tool('select');
    await hands.moveTo(...at(layer.cx, layer.y1 - 34));
    await hands.press();
    await waitForStatus(app, 'Rotate object');
    const r = layer.cy - (layer.y1 - 34);
    for (const a of [0.25, 0.5, 0.75, 1]) {
      await hands.moveTo(...at(layer.cx + r * Math.sin((a * Math.PI) / 2), layer.cy - r * Math.cos((a * Math.PI) / 2)));
    }
    await hands.release();
    await waitForStatus(app, 'Object updated');

    // Undo once, with the arrow selected: the arrow goes.
    await hands.clickAt(...at(120, marks.arrow.down.y));
    await waitForStatus(app, 'Object updated');
    await hands.click('#undoBtn');
    await waitForStatus(app, 'Selected object removed');

    // The layer selected again, so its frame is on screen while the file is written.
    await hands.clickAt(...at(layer.cx, layer.cy));
    await waitForStatus(app, 'Object updated');
    onScreen = await readCanvas(app.page, 'canvas');

    // Save As to a path typed into the GTK save dialog.
    await hands.click('#actionsBtn');
    await hands.click('#saveAsBtn');
    const dialog = await waitForDialog(session, app.proc.pid, 'Save File');
    await typePathAndConfirm(session, dialog, savePath);
    await waitForStatus(app, 'Saved');
    const first = readFileSync(savePath);

    // Save again: no dialog this time (none is answered), the same path written anew.
    await hands.locate();
    rmSync(savePath);
    await tool('select');
    await hands.click('#actionsBtn');
    await hands.click('#saveBtn');
    await waitForStatus(app, 'Saved');
    assert.ok(existsSync(savePath), 'Save wrote the file again');
    assert.deepEqual(rgba(readFileSync(savePath)), rgba(first));

    // Upload settings typed into the settings panel, then Upload.
    await hands.click('#actionsBtn');
    await hands.click('#settingsMenuBtn');
    await hands.click('#baseUrlInput');
    hands.type(endpoint.base('road'));
    await hands.click('#uploadTokenInput');
    hands.type(TOKEN);
    await waitFor(async () => (await app.page.exec("return document.getElementById('uploadTokenInput').value")) === TOKEN, { what: 'the typed token' });
    await hands.click('#saveSettingsBtn');
    await waitForStatus(app, 'Settings saved');
    await hands.click('#settingsCloseBtn');
    await hands.click('#actionsBtn');
    await hands.click('#uploadBtn');
    await waitForStatus(app, 'Uploaded; link copied');
    const link = await waitFor(() => session.x('xclip', ['-o', '-selection', 'clipboard']), { what: 'the link on the clipboard' });
    const received = await endpoint.received('road');
    assert.equal(received.length, 1);
    assert.equal(received[0].tokenAccepted, true);
    assert.ok(link.startsWith(`${endpoint.origin}/files/`), link);
    const served = Buffer.from(await (await fetch(link)).arrayBuffer());
    assert.deepEqual(rgba(served), rgba(first), 'the uploaded picture is the saved one');

    // Exit from the tray ends the program with 0.
    const icon = await trayIconWindow(session, app.proc.pid);
    await chooseTrayEntry(session, icon, 3);
    const { code } = await Promise.race([app.exited, sleep(15000).then(() => ({ code: 'still running' }))]);
    assert.equal(code, 0);
  } finally {
    await app.stop();
  }

  try {
    const file = rgba(readFileSync(savePath));
    assert.deepEqual([file.width, file.height], [crop.w, crop.h]);
    const screen = (x, y) => [...knownColour(crop.x + x, crop.y + y), 255];
    const dimmed = (x, y) => knownColour(crop.x + x, crop.y + y).map((v) => v * 0.65);
    const px = (x, y) => pixelAt(file, Math.floor(x), Math.floor(y));
    const mid = (a, b) => (a + b) / 2;

    // The crop where no mark lies, and where the undone arrow was.
    for (const [x, y] of [[300, 350], [600, 350], [crop.w - 5, 5], [mid(marks.arrow.down.x, marks.arrow.move.x), marks.arrow.down.y]]) {
      assert.deepEqual(px(x, y), screen(Math.floor(x), Math.floor(y)), `crop pixel at ${x},${y}`);
    }
    // The box: white outline, its inside under black at 35 %.
    const { box, highlight, textBox, text, layer } = marks;
    assert.deepEqual(px(mid(box.down.x, box.move.x), box.down.y), [255, 255, 255, 255], 'box outline');
    const inBox = [Math.floor(mid(box.down.x, box.move.x)), Math.floor(mid(box.down.y, box.move.y))];
    assert.ok(near(px(...inBox), dimmed(...inBox), 2), `box fill: ${px(...inBox)}`);
    // The highlight: black at 35 % along its line.
    const onLine = [Math.floor(mid(highlight.down.x, highlight.move.x)), Math.floor(highlight.down.y)];
    assert.ok(near(px(...onLine), dimmed(...onLine), 2), `highlight: ${px(...onLine)}`);
    // The texts: white glyphs in their boxes; the text box with its outline and fill.
    assert.ok(countColour(file, [255, 255, 255], { x: Math.floor(text.x), y: Math.floor(text.y), w: 160, h: 40 }) >= 40, 'text glyphs');
    assert.deepEqual(px(mid(textBox.down.x, textBox.move.x), textBox.down.y), [255, 255, 255, 255], 'text box outline');
    const inTextBox = [Math.floor(textBox.move.x - 20), Math.floor(textBox.move.y - 15)];
    assert.ok(near(px(...inTextBox), dimmed(...inTextBox), 2), `text box fill: ${px(...inTextBox)}`);
    assert.ok(countColour(file, [255, 255, 255], { x: Math.floor(textBox.down.x + 12), y: Math.floor(textBox.down.y + 10), w: 120, h: 36 }) >= 30, 'text box glyphs');
    // The layer turned a quarter clockwise: red above blue, and the crop where its left half was.
    assert.ok(near(px(layer.cx, layer.cy - 30), RED, 40), `layer top: ${px(layer.cx, layer.cy - 30)}`);
    assert.ok(near(px(layer.cx, layer.cy + 30), BLUE, 40), `layer bottom: ${px(layer.cx, layer.cy + 30)}`);
    assert.deepEqual(px(layer.cx - 45, layer.cy), screen(layer.cx - 45, layer.cy), 'beside the turned layer');
    // The layer's selection frame was on screen, and none of it is in the file.
    assert.ok(countColour(onScreen, DECORATION) > 20, 'the frame on screen');
    assert.equal(countColour(file, DECORATION), 0, 'no selection decoration in the file');
  } finally {
    home.remove();
  }
});
