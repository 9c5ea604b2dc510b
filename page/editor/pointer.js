// The editor's pointer: the tool buttons, and the pointer on the canvas routed to the current
// tool. The select tool picks, moves, resizes and turns objects; every other tool is a mark
// kind's unit (editor/units/), driven through a tool session.
import { editor, selectedObject } from './state.js';
import { canvasEl, redrawCanvas, redrawCanvasAround, canvasPointFromEvent, decorationRatio } from './canvas.js';
import { pickObjectIn } from './hit.js';
import { paintedExtent } from './marks.js';
import { copyObject, applyTransformStep } from './transform.js';
import { readCurrentStyle } from './palette.js';
import { openTextEditor, finishActiveText } from './text.js';
import { unitOf } from './units/index.js';
import { setStatus } from '../base/status.js';
import { capturePointer } from '../base/domHelpers.js';

const TRANSFORM_STATUS = { move: 'Move object', resize: 'Resize object', rotate: 'Rotate object' };

function toolButtonEls() {
  return Array.from(document.querySelectorAll('#toolButtons [data-tool]'));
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

// What a unit's tool may do with the press that began it (see editor/units/base.js).
function toolSession(event, p) {
  return {
    style: readCurrentStyle,
    begin(mark) {
      editor.isDrawing = true;
      editor.markStart = p;
      editor.pendingMark = mark;
      capturePointer(canvasEl(), event.pointerId);
    },
    keep(mark) {
      editor.objectList.push(mark);
      editor.selectedIndex = editor.objectList.length - 1;
      redrawCanvas();
    },
    openText: openTextEditor,
    status: setStatus,
    repaint: () => redrawCanvas(),
  };
}

function pressSelect(event, p) {
  finishActiveText();
  const hit = pickObject(p);
  editor.selectedIndex = hit.index;
  if (hit.index >= 0) {
    editor.transformKind = hit.handle === 'rotate' ? 'rotate' : hit.handle ? 'resize' : 'move';
    editor.transformGrab = { point: p, handle: hit.handle, original: copyObject(editor.objectList[hit.index]) };
    capturePointer(canvasEl(), event.pointerId);
    redrawCanvas();
    setStatus(TRANSFORM_STATUS[editor.transformKind]);
  } else {
    editor.transformKind = null;
    editor.transformGrab = null;
    redrawCanvas();
    setStatus('Select tool');
  }
}

export function onCanvasPointerDown(event) {
  if (!editor.baseImage) return;
  const p = canvasPointFromEvent(event);
  const tool = editor.currentTool;
  if (tool === 'select') {
    pressSelect(event, p);
    return;
  }
  editor.selectedIndex = -1;
  unitOf(tool)?.press?.(p, toolSession(event, p));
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
    unitOf(mark.type).drag(mark, canvasPointFromEvent(event), toolSession(event, editor.markStart));
    redrawCanvasAround(mark, paintedExtent(mark));
  }
}

export function onCanvasPointerUp(event) {
  if (editor.transformKind || editor.transformGrab) {
    editor.transformKind = null;
    editor.transformGrab = null;
    setStatus('Object updated');
    return;
  }
  const mark = editor.pendingMark;
  if (!editor.isDrawing || !mark) return;
  editor.isDrawing = false;
  editor.pendingMark = null;
  unitOf(mark.type).release(mark, toolSession(event, editor.markStart));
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
