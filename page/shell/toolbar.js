// The floating toolbar's place: its home near the bottom centre at start-up, kept inside the
// workspace's margins when dragged by its handle and when the window is resized.
import { capturePointer } from '../base/domHelpers.js';

const EDGE = 8;          // least distance from the left, right and bottom edges
const TOP_LIMIT = 44;    // least distance from the top: the canvas shell's top
const HOME_BOTTOM = 18;  // distance above the bottom at the home place

let toolbarDragOffset = null; // {dx, dy} in CSS pixels while the toolbar is dragged

function elements() {
  return { toolbar: document.getElementById('toolbar'), workspace: document.getElementById('workspace') };
}

// Clamping arithmetic: W x H the workspace, w x h the toolbar. Where the toolbar is larger
// than the room, the left and top minimums win.
export function clampToolbarPosition(left, top, W, H, w, h) {
  return {
    left: Math.max(EDGE, Math.min(left, Math.max(EDGE, W - w - EDGE))),
    top: Math.max(TOP_LIMIT, Math.min(top, Math.max(TOP_LIMIT, H - h - EDGE))),
  };
}

export function homeToolbarPosition(W, H, w, h) {
  return { left: Math.max(EDGE, (W - w) / 2), top: Math.max(TOP_LIMIT, H - h - HOME_BOTTOM) };
}

function sizes(toolbar, workspace) {
  return {
    W: workspace.clientWidth,
    H: workspace.clientHeight,
    w: toolbar.getBoundingClientRect().width,
    h: toolbar.getBoundingClientRect().height,
  };
}

function apply(toolbar, { left, top }) {
  toolbar.style.left = `${left}px`;
  toolbar.style.top = `${top}px`;
}

export function placeToolbar() {
  const { toolbar, workspace } = elements();
  if (!toolbar || !workspace || toolbar.hidden) return;
  const { W, H, w, h } = sizes(toolbar, workspace);
  apply(toolbar, homeToolbarPosition(W, H, w, h));
  requestAnimationFrame(clampToolbar);
}

export function clampToolbar() {
  const { toolbar, workspace } = elements();
  // A hidden toolbar has no size to clamp; it keeps its place until it is shown again.
  if (!toolbar || !workspace || toolbar.hidden) return;
  const { W, H, w, h } = sizes(toolbar, workspace);
  const left = toolbar.style.left ? parseFloat(toolbar.style.left) : (W - w) / 2;
  const top = toolbar.style.top ? parseFloat(toolbar.style.top) : H - h - HOME_BOTTOM;
  apply(toolbar, clampToolbarPosition(left, top, W, H, w, h));
}

function onToolbarDragStart(event) {
  const { toolbar } = elements();
  const rect = toolbar.getBoundingClientRect();
  toolbarDragOffset = { dx: event.clientX - rect.left, dy: event.clientY - rect.top };
  capturePointer(event.currentTarget, event.pointerId);
}

function onToolbarDragMove(event) {
  if (!toolbarDragOffset) return;
  const { toolbar, workspace } = elements();
  const area = workspace.getBoundingClientRect();
  const { W, H, w, h } = sizes(toolbar, workspace);
  const left = event.clientX - area.left - toolbarDragOffset.dx;
  const top = event.clientY - area.top - toolbarDragOffset.dy;
  apply(toolbar, clampToolbarPosition(left, top, W, H, w, h));
}

function onToolbarDragEnd() {
  toolbarDragOffset = null;
}

export function wireToolbarDrag() {
  toolbarDragOffset = null;
  const handle = document.getElementById('toolbarDrag');
  if (!handle) return;
  handle.addEventListener('pointerdown', onToolbarDragStart);
  handle.addEventListener('pointermove', onToolbarDragMove);
  handle.addEventListener('pointerup', onToolbarDragEnd);
  // A drag the system takes away ends like a release, so later hovering moves nothing.
  handle.addEventListener('pointercancel', onToolbarDragEnd);
}
