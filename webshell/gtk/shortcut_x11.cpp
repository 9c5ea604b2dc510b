// System-wide shortcuts as X11 key grabs on the root window. Detectable auto-repeat makes a held
// key one press; the grab is repeated with Caps Lock and Num Lock so that those do not stop it.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "webshell/gtk/state.hpp"
#include "webshell/gtk/xfce_key_binding.hpp"
#include "webshell/held_key_text.hpp"

namespace webshell {

namespace {

// Registers key chords as passive key grabs on the X root window and turns the matching key events
// back into press and release reports. The constructor turns on detectable auto-repeat, adds a GDK
// filter on the root window and grabs the configured chords; later chords come through
// register_global_shortcut. grab records each accepted chord with its key code and X modifier mask
// in grabs_, and filter looks incoming events up there, using each Grab's down flag to pass on one
// press and one release per hold. Grab errors arrive asynchronously, so a temporary error handler
// stores their code in g_grab_error between two XSync calls.
int g_grab_error = 0;
int record_grab_error(Display*, XErrorEvent* event) {
  g_grab_error = event->error_code;
  return 0;
}

// Only Print Screen has a keysym here; every other key gives NoSymbol, which grab refuses with an
// error.
unsigned long keysym_for(std::uint8_t key) {
  if (key == keycode::kPrintScreen) return XK_Print;
  return NoSymbol;
}

// Alt is taken as Mod1 and Super as Mod4; filter compares events against exactly these four bits.
unsigned int x_modifiers(std::uint32_t mods) {
  unsigned int m = 0;
  if (mods & modifier::kShift) m |= ShiftMask;
  if (mods & modifier::kControl) m |= ControlMask;
  if (mods & modifier::kAlt) m |= Mod1Mask;
  if (mods & modifier::kSuper) m |= Mod4Mask;
  return m;
}

// The chord in GTK's accelerator notation, which is also how XFCE names its bindings.
std::string accelerator_of(unsigned long sym, std::uint32_t mods) {
  unsigned int m = 0;
  if (mods & modifier::kShift) m |= GDK_SHIFT_MASK;
  if (mods & modifier::kControl) m |= GDK_CONTROL_MASK;
  if (mods & modifier::kAlt) m |= GDK_MOD1_MASK;
  if (mods & modifier::kSuper) m |= GDK_SUPER_MASK;
  gchar* name = gtk_accelerator_name(static_cast<guint>(sym), static_cast<GdkModifierType>(m));
  std::string text = name != nullptr ? name : "";
  g_free(name);
  return text;
}

// X tells only that some client grabbed the key, never which; the desktop's own settings may.
std::string held_key_error(unsigned long sym, std::uint32_t mods) {
  std::string accelerator = accelerator_of(sym, mods);
  return held_key_text(accelerator, xfce_key_binding(accelerator));
}

// X matches a grab's modifiers exactly, so each chord is grabbed four times: with Caps Lock
// (LockMask), with Num Lock (Mod2Mask here), with both, and with neither.
constexpr unsigned int kIgnoredMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

class X11ShortcutService final : public ShortcutService {
 public:
  X11ShortcutService(ShellState& state, ShortcutServiceDescription description)
      : state_(state), handler_(std::move(description.handler)) {
    GdkDisplay* gdk = gdk_display_get_default();
    if (gdk && GDK_IS_X11_DISPLAY(gdk)) {
      display_ = GDK_DISPLAY_XDISPLAY(gdk);
      Bool supported = False;
      XkbSetDetectableAutoRepeat(display_, True, &supported);
      root_ = gdk_get_default_root_window();
      gdk_window_add_filter(root_, &X11ShortcutService::filter, this);
    }
    // Errors for the configured chords are dropped here; only register_global_shortcut hands a
    // grab's result back.
    for (const KeyChord& chord : description.shortcuts) (void)grab(chord);
  }

  // A key grab is granted or refused at once.
  void register_global_shortcut(const KeyChord& chord, RegistrationDone done) override { done(grab(chord)); }

 private:
  Result<void> grab(const KeyChord& chord) {
    // The constructor leaves display_ null when the default display is not X11, so every grab then
    // fails here.
    if (display_ == nullptr) return Error{"global shortcuts need an X11 display"};
    unsigned long sym = keysym_for(chord.key);
    if (sym == NoSymbol) return Error{"unsupported key code " + std::to_string(chord.key)};
    KeyCode code = XKeysymToKeycode(display_, static_cast<KeySym>(sym));
    if (code == 0) return Error{"the key has no key code on this keyboard"};
    // A chord already in grabs_ is refused before any request goes to the X server.
    for (const Grab& g : grabs_) {
      if (g.chord == chord) return Error{"HotKey already registered"};
    }
    ::Window root = DefaultRootWindow(display_);
    unsigned int mods = x_modifiers(chord.modifiers);
    // This first sync flushes errors of earlier requests so they are not taken for the grab's; the
    // second waits for the four grabs' errors to arrive before the old handler is restored.
    XSync(display_, False);
    g_grab_error = 0;
    auto previous = XSetErrorHandler(record_grab_error);
    for (unsigned int ignored : kIgnoredMasks)
      XGrabKey(display_, code, mods | ignored, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    // Any failed grab undoes all four, so no partial set stays. BadAccess means another client
    // holds the chord; the message then names the desktop binding for it when one is found.
    if (g_grab_error != 0) {
      for (unsigned int ignored : kIgnoredMasks) XUngrabKey(display_, code, mods | ignored, root);
      XSync(display_, False);
      if (g_grab_error == BadAccess) return Error{held_key_error(sym, chord.modifiers)};
      return Error{"the key could not be grabbed (X error " + std::to_string(g_grab_error) + ")"};
    }
    grabs_.push_back(Grab{chord, code, mods, false});
    return {};
  }

  struct Grab {
    KeyChord chord;
    KeyCode code;
    unsigned int mods;
    // Set by a matching press and cleared by its release; while set, further presses are
    // auto-repeats.
    bool down;
  };

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11ShortcutService*>(data);
    auto* event = static_cast<XEvent*>(xevent);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    // Lock and Num Lock bits are masked off before comparing. Example: Ctrl+Print with Num Lock on
    // arrives as ControlMask|Mod2Mask, which becomes ControlMask and equals g.mods.
    const unsigned int relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    for (Grab& g : self->grabs_) {
      if (event->xkey.keycode != g.code) continue;
      if (event->type == KeyPress) {
        if ((event->xkey.state & relevant) != g.mods) continue;
        if (g.down) return GDK_FILTER_REMOVE;  // auto-repeat of a held key
        g.down = true;
        self->deliver(g.chord, ShortcutState::Pressed);
      } else {
        // A release is matched by key code and down alone, so letting go of Ctrl before Print
        // still reports the release.
        if (!g.down) continue;
        g.down = false;
        self->deliver(g.chord, ShortcutState::Released);
      }
      // A handled event is removed so that GTK does not process it further.
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  void deliver(const KeyChord& chord, ShortcutState key_state) { deliver_shortcut(state_, handler_, chord, key_state); }

  ShellState& state_;
  ShortcutHandler handler_;
  Display* display_ = nullptr;
  GdkWindow* root_ = nullptr;
  std::vector<Grab> grabs_;
};

}  // namespace

std::unique_ptr<ShortcutService> start_x11_shortcut_service(ShellState& state, ShortcutServiceDescription description) {
  return std::make_unique<X11ShortcutService>(state, std::move(description));
}

}  // namespace webshell
