// The frame the panels share (first-run, About, upload settings): a backdrop over the whole
// window that closes its panel when pressed outside the panel.

export function openPanel(backdrop) {
  if (backdrop) backdrop.hidden = false;
}

export function closePanel(backdrop) {
  if (backdrop) backdrop.hidden = true;
}

// Hides every panel that is open: the first-run, About and upload settings panels. The first-run
// panel is not recorded as dismissed: the user did not answer it.
export function closeOpenPanels() {
  for (const id of ['firstRunBackdrop', 'aboutBackdrop', 'settingsBackdrop']) closePanel(document.getElementById(id));
}

// Runs close for presses on the dimmed backdrop itself; presses inside the panel reach their
// own targets and leave the panel open.
export function closeOnBackdropPress(backdrop, close) {
  backdrop?.addEventListener('pointerdown', (event) => {
    if (event.target === backdrop) close();
  });
}
