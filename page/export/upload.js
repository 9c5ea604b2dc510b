// Placeholder until this module is written; replaced by the real module.
export function initUploadState() {}
export function wireUploadButtons() {}
