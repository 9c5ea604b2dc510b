// ESLint for the page and its tests: the recommended rules, no import circle, and the page's
// layers (DESIGN.md, "The page"): each folder imports only from the layers above it.
import js from '@eslint/js';
import globals from 'globals';
import importX from 'eslint-plugin-import-x';

// Which page folders a folder must not import from. base/ and bridge.js are what every module
// may use, so they import no other page module; main.js, the start, is imported by none.
const LAYER_ZONES = [
  {
    target: ['./page/bridge.js', './page/base/**'],
    from: ['./page/editor/**', './page/export/**', './page/shell/**', './page/main.js'],
    message: 'base imports nothing above it',
  },
  { target: './page/editor/**', from: './page/export/**', message: 'editor/ imports nothing of export/' },
  { target: './page/editor/**', from: './page/shell/**', message: 'editor/ imports nothing of shell/' },
  { target: './page/export/**', from: './page/shell/**', message: 'export/ imports nothing of shell/' },
  { target: './page/**', from: './page/main.js', message: 'nothing imports main.js' },
];

export default [
  // The page, its tests and this configuration; the end-to-end suites and the build tools have
  // their own owners.
  { ignores: ['build/', 'bench/', 'tools/', 'tests/*', '!tests/page/'] },
  js.configs.recommended,
  {
    files: ['page/**/*.js'],
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module', globals: globals.browser },
    plugins: { 'import-x': importX },
    rules: {
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'import-x/no-restricted-paths': ['error', { zones: LAYER_ZONES }],
    },
  },
  {
    files: ['tests/page/**/*.js', '*.js'],
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
];
