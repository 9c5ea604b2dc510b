// The editor's interaction: tool buttons, pointer handling on the canvas (drawing, selecting,
// moving, resizing, rotating), deleting, Undo and Reset Workspace.
import { editor, clearDocument } from './state.js';
import { redrawCanvas, redrawCanvasAround, canvasPointFromEvent, decorationRatio } from './canvas.js';
import { pickObjectIn, hitObject } from './hitTest.js';
import { paintedExtent } from './geometry.js';
import { copyObject, applyTransformStep, addStrokePoint } from './transform.js';
import { readCurrentStyle } from './palette.js';
import { openTextEditor, finishActiveText, cancelActiveText } from './text.js';
import { setStatus } from '../base/status.js';

export { hitObject };

const DRAWING_TOOLS = new Set(['arrow', 'pencil', 'highlight', 'rect', 'roundrect', 'filledtext']);
const TRANSFORM_STATUS = { move: 'Move object', resize: 'Resize object', rotate: 'Rotate object' };

function canvasEl() {
  return document.getElementById('canvas');
}

function toolButtonEls() {
  return Array.from(document.querySelectorAll('#toolButtons [data-tool]'));
}

function isStroke(obj) {
  return obj.type === 'pencil' || obj.type === 'highlight';
}

export function selectedObject() {
  const i = editor.selectedIndex;
  return Number.isInteger(i) && i >= 0 && i < editor.objectList.length ? editor.objectList[i] : null;
}

export function pickObject(point) {
  return pickObjectIn(editor.objectList, editor.selectedIndex, point, decorationRatio());
}

// --- tools ------------------------------------------------------------------------------------

function markActiveTool(tool) {
  for (const button of toolButtonEls()) button.classList.toggle('active', button.dataset.tool === tool);
  document.getElementById('toolButtons')?.classList.toggle('select-active', tool === 'select');
}

export function onToolButtonClick(event) {
  const button = event.currentTarget;
  finishActiveText();
  editor.currentTool = button.dataset.tool;
  markActiveTool(editor.currentTool);
  setStatus(`${editor.currentTool} tool`);
}

export function wireToolButtons() {
  for (const button of toolButtonEls()) button.addEventListener('click', onToolButtonClick);
  markActiveTool(editor.currentTool);
}

// --- canvas pointer ---------------------------------------------------------------------------

function capturePointer(event) {
  try {
    canvasEl().setPointerCapture(event.pointerId);
  } catch {
    // A pointer that is already gone cannot be captured; its moves simply stop arriving.
  }
}

function newMark(type, p) {
  const s = readCurrentStyle();
  const mark = {
    type,
    x1: p.x, y1: p.y, x2: p.x, y2: p.y,
    stroke: s.stroke, fill: s.fill, alpha: s.alpha, lineWidth: s.lineWidth,
    fontFamily: s.fontFamily, fontSize: s.fontSize,
    rotation: 0,
    shadow: false,
  };
  if (isStroke(mark)) mark.points = [{ x: p.x, y: p.y }];
  return mark;
}

export function onCanvasPointerDown(event) {
  if (!editor.baseImage) return;
  const p = canvasPointFromEvent(event);
  const tool = editor.currentTool;
  if (tool === 'select') {
    finishActiveText();
    const hit = pickObject(p);
    editor.selectedIndex = hit.index;
    if (hit.index >= 0) {
      editor.transformKind = hit.handle === 'rotate' ? 'rotate' : hit.handle ? 'resize' : 'move';
      editor.transformGrab = { point: p, handle: hit.handle, original: copyObject(editor.objectList[hit.index]) };
      capturePointer(event);
      redrawCanvas();
      setStatus(TRANSFORM_STATUS[editor.transformKind]);
    } else {
      editor.transformKind = null;
      editor.transformGrab = null;
      redrawCanvas();
      setStatus('Select tool');
    }
    return;
  }
  editor.selectedIndex = -1;
  if (tool === 'text') {
    openTextEditor('text', p.x, p.y);
    return;
  }
  if (!DRAWING_TOOLS.has(tool)) return;
  editor.isDrawing = true;
  editor.markStart = p;
  editor.pendingMark = newMark(tool, p);
  capturePointer(event);
  if (tool === 'pencil' || tool === 'highlight') {
    setStatus(tool === 'pencil' ? 'Drawing' : 'Highlighting');
    redrawCanvas();
  }
}

export function onCanvasPointerMove(event) {
  const obj = selectedObject();
  if (editor.transformKind && editor.transformGrab && obj) {
    applyTransformStep(obj, editor.transformKind, editor.transformGrab, canvasPointFromEvent(event));
    redrawCanvasAround(obj, paintedExtent(obj, { selected: true, ratio: decorationRatio() }));
    return;
  }
  const mark = editor.pendingMark;
  if (editor.isDrawing && mark) {
    const p = canvasPointFromEvent(event);
    mark.x2 = p.x;
    mark.y2 = p.y;
    if (isStroke(mark)) addStrokePoint(mark.points, p);
    redrawCanvasAround(mark, paintedExtent(mark));
  }
}

export function onCanvasPointerUp() {
  if (editor.transformKind || editor.transformGrab) {
    editor.transformKind = null;
    editor.transformGrab = null;
    setStatus('Object updated');
    return;
  }
  const mark = editor.pendingMark;
  if (!editor.isDrawing || !mark) return;
  editor.isDrawing = false;
  // A click leaves a dot: a stroke needs two points to be drawn.
  if (isStroke(mark) && mark.points.length < 2) mark.points.push({ x: mark.x1 + 0.01, y: mark.y1 + 0.01 });
  editor.pendingMark = null;
  if (mark.type === 'filledtext') {
    redrawCanvas();
    openTextEditor('filledtext',
      Math.min(mark.x1, mark.x2), Math.min(mark.y1, mark.y2),
      Math.max(mark.x1, mark.x2), Math.max(mark.y1, mark.y2));
    return;
  }
  editor.objectList.push(mark);
  editor.selectedIndex = editor.objectList.length - 1;
  redrawCanvas();
}

// The system cancelling the pointer (a lost release) ends the drag as a release there would:
// the mark is kept as drawn so far, a transform keeps its last step.
export function onCanvasPointerCancel(event) {
  onCanvasPointerUp(event);
}

export function wireCanvasPointer() {
  const canvas = canvasEl();
  if (!canvas) return;
  canvas.addEventListener('pointerdown', onCanvasPointerDown);
  canvas.addEventListener('pointermove', onCanvasPointerMove);
  canvas.addEventListener('pointerup', onCanvasPointerUp);
  canvas.addEventListener('pointercancel', onCanvasPointerCancel);
}

// --- deleting, Undo, Reset --------------------------------------------------------------------

function removeSelected() {
  editor.objectList.splice(editor.selectedIndex, 1);
  editor.selectedIndex = -1;
  editor.transformKind = null;
  editor.transformGrab = null;
  redrawCanvas();
}

export function deleteSelectedObject() {
  if (!selectedObject()) {
    setStatus('Nothing selected');
    return;
  }
  removeSelected();
  setStatus('Selected object deleted');
}

// Not a history: removes the first of these that applies.
export function undoLastMarkup() {
  if (editor.activeTextEditor) {
    cancelActiveText();
    return;
  }
  if (editor.pendingMark) {
    editor.pendingMark = null;
    editor.isDrawing = false;
    redrawCanvas();
    setStatus('Current mark canceled');
    return;
  }
  if (selectedObject()) {
    removeSelected();
    setStatus('Selected object removed');
    return;
  }
  if (editor.objectList.length > 0) {
    editor.objectList.pop();
    editor.selectedIndex = -1;
    redrawCanvas();
    setStatus('Undo');
    return;
  }
  setStatus('Nothing to undo');
}

// Back to the empty editor: no picture, no marks. The tool and the palette stay.
export function clearWorkspace() {
  cancelActiveText();
  editor.baseImage = null;
  clearDocument();
  const canvas = canvasEl();
  if (canvas) {
    canvas.hidden = true;
    canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  }
  const hint = document.getElementById('hint');
  if (hint) hint.hidden = false;
}
