// Placeholder until this module is written; replaced by the real module.
export function buildPageTree() {}
