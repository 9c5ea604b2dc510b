// The page's element tree, built into the app element in one step at start-up. Every later
// module finds its elements by id; the texts here are static, so the tree is written as markup.
// The tool buttons come from the registry of mark kinds as it is when the tree is built.
import { allUnits } from '../editor/units/index.js';
import { FONT_FAMILIES, DEFAULT_FONT_SIZE } from '../editor/style.js';

export const PAGE_ICON_PATH = '/assets/lumarello-icon-DJt3I98z.png';

// The program's version, put in by the page's build from the project's one version source. The
// page's modules run unbuilt too (some browser tests serve them as they are): there is no number then.
/* global LUMARELLO_VERSION */
const VERSION = typeof LUMARELLO_VERSION === 'string' ? LUMARELLO_VERSION : '';

// The select tool first, then the tool of every mark kind that has a button, in the registry's order.
function toolList() {
  const kinds = allUnits().filter((unit) => unit.button).map((unit) => [unit.id, unit.button.glyph, unit.button.title]);
  return [['select', '↖', 'Select / commit text'], ...kinds];
}

const MENU_ENTRIES = [
  ['resetBtn', 'Reset Workspace'],
  ['saveBtn', 'Save'],
  ['saveAsBtn', 'Save As'],
  ['uploadBtn', 'Upload'],
  ['linkBtn', 'Link'],
  ['settingsMenuBtn', 'Settings'],
  ['galleryMenuBtn', 'Gallery'],
  ['aboutBtn', 'About'],
];

const toolButtons = () => toolList().map(([tool, glyph, title], i) =>
  `<button type="button" class="tool-btn${i === 0 ? ' active' : ''}" data-tool="${tool}" title="${title}">${glyph}</button>`,
).join('');

const fontOptions = FONT_FAMILIES.map((font, i) =>
  `<option value="${font}"${i === 0 ? ' selected' : ''}>${font}</option>`,
).join('');

const menuEntries = MENU_ENTRIES.map(([id, text]) =>
  `<button type="button" id="${id}">${text}</button>`,
).join('');

const toolbar = () => `
<div id="toolbar" class="toolbar">
  <div id="toolbarDrag" class="drag-handle" title="Drag toolbar">
    <div class="mini-logo"></div>
    <div class="brand-text"><b>Lumarello</b><span id="miniStatus">idle</span></div>
  </div>
  <div class="tool-row">
    <button type="button" id="captureBtn" class="primary icon-btn wide" title="Capture and select area"><span class="btn-glyph">📸</span><span class="btn-label">Capture</span></button>
    <div class="quick-stack" title="Quick actions">
      <button type="button" id="quickOpenImageBtn" class="quick-icon-btn" title="Open image file" aria-label="Open image file">▣</button>
      <button type="button" id="quickShadowBtn" class="quick-icon-btn" title="Toggle selected image shadow" aria-label="Toggle selected image shadow">◒</button>
    </div>
    <div id="toolButtons" class="icon-group">${toolButtons()}</div>
    <label class="swatch-control" title="Line / text / arrow color"><span>✎</span><input id="strokeColor" type="color" value="#ffffff"></label>
    <label class="swatch-control" title="Fill color"><span>▣</span><input id="fillColor" type="color" value="#000000"></label>
    <label class="slider-control" title="Fill transparency"><span>α</span><input id="alpha" type="range" min="0" max="100" value="35"></label>
    <label class="mini-number" title="Line width"><span>W</span><input id="lineWidth" type="number" min="1" max="30" value="4"></label>
    <button type="button" id="undoBtn" class="icon-btn" title="Undo last markup">↶</button>
    <div class="actions-wrap">
      <button type="button" id="actionsBtn" class="icon-btn wide" title="Save / Save As / Upload / Link"><span class="btn-glyph">☰</span><span class="btn-label">Actions</span></button>
      <div id="actionsMenu" class="actions-menu" hidden>${menuEntries}</div>
    </div>
  </div>
</div>`;

const FIRST_RUN = `
<div id="firstRunBackdrop" class="settings-backdrop" hidden>
  <div class="settings-panel welcome-panel">
    <div class="settings-head"><b>Welcome to Lumarello</b><button type="button" id="firstRunCloseBtn" title="Close">×</button></div>
    <p class="settings-note">Lumarello can be used locally without upload setup. Set up your self-hosted endpoint now, or skip and add it later under Actions → Settings.</p>
    <div class="welcome-actions">
      <button type="button" id="firstRunSettingsBtn">Open Upload Settings</button>
      <button type="button" id="firstRunSkipBtn">Skip — Use Locally</button>
    </div>
  </div>
</div>`;

const ABOUT = `
<div id="aboutBackdrop" class="settings-backdrop" hidden>
  <div class="settings-panel about-panel">
    <div class="settings-head"><b>About Lumarello</b><button type="button" id="aboutCloseBtn" title="Close">×</button></div>
    <div class="about-body">
      <div class="about-brand">
        <div class="mini-logo about-logo"></div>
        <div><h2>Lumarello</h2><div class="about-version">Version ${VERSION} Admin Gallery Fix</div></div>
      </div>
      <p class="settings-note">Fast screenshot capture, annotation, self-hosted upload, and shareable links.</p>
      <div class="about-grid">
        <div><b>Upload model</b><span>Self-hosted PHP backend</span></div>
        <div><b>Gallery</b><span>Stats, hide/show, delete, bulk cleanup</span></div>
        <div><b>Storage target</b><span id="aboutStorageTarget">Not configured</span></div>
      </div>
    </div>
  </div>
</div>`;

const TEXT_PALETTE = `
<div id="textPalette" class="text-palette compact-text-palette" hidden>
  <button type="button" id="textMoveFloat" title="Drag active text">✥</button>
  <button type="button" id="textDoneFloat" title="Commit text">✓</button>
  <label class="float-font" title="Font"><span>Font</span><select id="floatFontFamily">${fontOptions}</select></label>
  <label class="float-size" title="Font size"><span>Size</span><input id="floatFontSize" type="number" min="8" max="144" value="${DEFAULT_FONT_SIZE}"></label>
</div>`;

const pageTree = () => `
<div id="workspace" class="workspace">
  <div id="topStatus" class="top-status">
    <div class="title-line"><span class="vx-dot"></span><b>Lumarello</b></div>
    <span id="status">Ready</span>
  </div>
  <div id="canvasShell" class="canvas-shell">
    <div id="hint" class="hint"><b>Lumarello</b><br>Capture the screen, drag-select the area you want, mark it up, then save or upload.</div>
    <canvas id="canvas" hidden></canvas>
  </div>
  <div id="selectionStage" class="selection-stage" hidden>
    <canvas id="selectionCanvas"></canvas>
    <div class="selection-help"><b>Drag to select capture area</b><span>Release mouse to crop. Press Esc to cancel.</span></div>
  </div>
  ${toolbar()}
  <div id="settingsBackdrop" class="settings-backdrop" hidden></div>
  ${FIRST_RUN}
  ${ABOUT}
  ${TEXT_PALETTE}
  <input id="imageFileInput" type="file" accept="image/*" hidden>
</div>`;

// Replaces whatever the app element holds with the whole tree. The markup is a constant of
// this module; nothing from outside the page goes into it.
export function buildPageTree(app) {
  const template = document.createElement('template');
  template.innerHTML = pageTree().replace(/>\s+</g, '><').trim();
  // The icon is a served page file of its own; the stylesheet bundler would try to resolve it
  // as a source file, so the logo tiles get it here and the stylesheet does the rest.
  for (const tile of template.content.querySelectorAll('.mini-logo')) {
    tile.style.backgroundImage = `url("${PAGE_ICON_PATH}")`;
  }
  app.replaceChildren(template.content);
}
