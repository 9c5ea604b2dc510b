// The editor's page-global document and interaction state. Modules read and change it through
// this one object so that every part of the editor sees the same document.
export const editor = {
  baseImage: null,      // the base picture (an image, or the crop's canvas), or null
  baseOrigin: { x: 0, y: 0 }, // where the base picture starts in baseImage (a crop still in its screenshot)
  objectList: [],       // MarkupObject[] in drawing order, last on top
  pendingMark: null,    // the mark being drawn, not yet in objectList
  currentTool: 'select',
  selectedIndex: -1,
  isDrawing: false,
  markStart: null,      // {x, y} in canvas pixels
  transformKind: null,  // null | 'move' | 'resize' | 'rotate'
  transformGrab: null,  // TransformGrab
  activeTextEditor: null,
};

export function initEditorState() {
  editor.baseImage = null;
  editor.baseOrigin = { x: 0, y: 0 };
  editor.objectList = [];
  editor.pendingMark = null;
  editor.currentTool = 'select';
  editor.selectedIndex = -1;
  editor.isDrawing = false;
  editor.markStart = null;
  editor.transformKind = null;
  editor.transformGrab = null;
  editor.activeTextEditor = null;
}

// An empty document with nothing selected, drawn or transformed; the base image is left alone.
export function clearDocument() {
  editor.objectList = [];
  editor.selectedIndex = -1;
  editor.pendingMark = null;
  editor.isDrawing = false;
  editor.markStart = null;
  editor.transformKind = null;
  editor.transformGrab = null;
}

// The selected object, or null.
export function selectedObject() {
  const i = editor.selectedIndex;
  return Number.isInteger(i) && i >= 0 && i < editor.objectList.length ? editor.objectList[i] : null;
}
