// What GNOME Shell itself says about the session, asked through org.gnome.Shell.Eval (the shell
// runs in unsafe mode): its windows as the window tracker names their apps, the AppIndicator
// extension's icon and menu in the top bar, and the shell's system access dialog.

const ACCESS_DIALOG = 'Main.layoutManager.modalDialogGroup.get_children().find((d) => d.constructor.name === "AccessDialog" && d.state === 0 /* opened */)';
const INDICATOR = 'Object.entries(Main.panel.statusArea).find(([k]) => k.startsWith("appindicator-"))?.[1]';

// A script's place on the screen: an actor's centre in stage pixels.
const CENTRE = 'const centre = (a) => { const [x, y] = a.get_transformed_position(); const [w, h] = a.get_transformed_size(); return { x: x + w / 2, y: y + h / 2, w, h }; };';

export function shellOf(bus) {
  let proxy = null;
  const shell = {
    // Runs a script in the shell and answers its value (JSON-serialisable).
    async eval(script) {
      proxy ??= (await bus.getProxyObject('org.gnome.Shell', '/org/gnome/Shell')).getInterface('org.gnome.Shell');
      // The shell answers the script's value as JSON.
      const [ok, text] = await proxy.Eval(`(() => { ${script.includes('return ') ? script : `return (${script});`} })()`);
      if (!ok) throw new Error(`Shell.Eval: ${text}`);
      return text === '' ? undefined : JSON.parse(text);
    },
    // The windows of one process as GNOME holds them: title, the app the window tracker gives it
    // (from the desktop entry the window's app id names), the Wayland app id, place and state.
    windowsOf(pid) {
      return shell.eval(`
        const tracker = imports.gi.Shell.WindowTracker.get_default();
        return global.get_window_actors().map((a) => a.meta_window).filter((w) => w.get_pid() === ${pid}).map((w) => {
          const r = w.get_frame_rect();
          return { title: w.title, app: tracker.get_window_app(w)?.get_id() ?? null, appName: tracker.get_window_app(w)?.get_name() ?? null,
            appId: w.get_gtk_application_id() ?? w.get_wm_class(), wmClass: w.get_wm_class(),
            shown: w.showing_on_its_workspace() && !w.minimized, maximized: w.get_maximized() === 3, focused: w.has_focus(),
            rect: { x: r.x, y: r.y, width: r.width, height: r.height } };
        });`);
    },
    pointer: () => shell.eval('global.get_pointer().slice(0, 2)'),
    // The shell's "Allow …?" dialog of the screenshot permission, when it is open: its texts and
    // the centres of its buttons.
    accessDialog() {
      return shell.eval(`${CENTRE}
        const d = ${ACCESS_DIALOG};
        if (!d) return null;
        const St = imports.gi.St;
        const texts = [];
        const buttons = {};
        const walk = (a) => {
          if (a instanceof St.Button) buttons[a.label] = centre(a);
          else if (a instanceof St.Label && a.visible) texts.push(a.text);
          a.get_children().forEach(walk);
        };
        walk(d);
        return { texts, buttons };`);
    },
    // The AppIndicator extension's icon of a status notifier item in the top bar: the item's id and
    // title as the extension read them, whether it has read all it needs (id and menu), the icon's centre, and its menu (open or not, its entries
    // with their centres and whether the pointer is on them).
    indicator() {
      return shell.eval(`${CENTRE}
        const i = ${INDICATOR};
        if (!i) return null;
        return { id: i._indicator?.id, title: i._indicator?.title, ready: i._indicator?.isReady === true, centre: centre(i), open: i.menu.isOpen,
          entries: i.menu._getMenuItems().filter((m) => m.label).map((m) => ({ label: m.label.text, centre: centre(m), hovered: m.active })) };`);
    },
    // Has the extension forget the item behind its icon, the way it does when its first read of
    // an item's properties fails: the icon goes and the watcher says the item was unregistered,
    // while the program and its item stay on the bus. False when no icon shows.
    dropIndicator() {
      return shell.eval(`const i = ${INDICATOR}; if (!i?._indicator) return false; i._indicator.destroy(); return true;`);
    },
  };
  return shell;
}
