// Placeholder until this module is written; replaced by the real module.
export function loadUploadConfig() {}
export function isUploadConfigured() { return false; }
export function wireSettingsPanel() {}
export function wireSettingsEntries() {}
