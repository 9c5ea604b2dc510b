// A default handler for http and https addresses in a test home: a desktop entry that writes
// the address it is given to a file, made the default in the home's mimeapps.list.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function registerUrlRecorder(home) {
  // Outside the home, so that a look through the home's files does not find the address.
  const folder = mkdtempSync(join(tmpdir(), 'lumarello-opened-'));
  const file = join(folder, 'opened-url');
  const applications = join(home.env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  mkdirSync(home.env.XDG_CONFIG_HOME, { recursive: true });
  // "%%" is a literal "%" in a desktop entry's Exec line; the address itself may hold "%".
  writeFileSync(join(applications, 'test-opener.desktop'), [
    '[Desktop Entry]',
    'Type=Application',
    'Name=Test Opener',
    `Exec=/bin/sh -c 'printf %%s "$1" > ${file}' sh %u`,
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;',
    'NoDisplay=true',
    '',
  ].join('\n'));
  writeFileSync(join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'), [
    '[Default Applications]',
    'x-scheme-handler/http=test-opener.desktop',
    'x-scheme-handler/https=test-opener.desktop',
    '',
  ].join('\n'));
  return {
    // The last address opened, or null before the first.
    opened() {
      try {
        return readFileSync(file, 'utf8');
      } catch {
        return null;
      }
    },
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}
