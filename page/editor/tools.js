// Placeholder until this module is written; replaced by the real module.
export function wireToolButtons() {}
export function wireCanvasPointer() {}
export function wireUndoReset() {}
