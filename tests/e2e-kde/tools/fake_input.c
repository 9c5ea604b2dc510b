// Moves KWin's pointer and presses its buttons and keys through KWin's fake-input protocol
// (org_kde_kwin_fake_input), as a person at the desk would: the events enter KWin's input
// stack like a real device's. Commands come one per line on standard input, and each is
// answered with "ok" once KWin has received it (after a round trip):
//   move X Y          the pointer to output pixel (X, Y)
//   button CODE 0|1   a pointer button (evdev code, 272 is the left one) released or pressed
//   key CODE 0|1      a keyboard key (evdev code) released or pressed
// It prints "ready" once bound and authenticated.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fake_input;
static uint32_t fake_input_version;

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0) return;
  // Absolute motion needs version 3 and keys version 4.
  fake_input_version = version < 4 ? version : 4;
  fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, fake_input_version);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static int answer(struct wl_display* display, const char* line) {
  if (wl_display_roundtrip(display) < 0) {
    fprintf(stderr, "the compositor closed the connection\n");
    return 0;
  }
  printf("%s\n", line);
  fflush(stdout);
  return 1;
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "no Wayland display to connect to\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (fake_input == NULL) {
    fprintf(stderr, "the compositor offers no org_kde_kwin_fake_input\n");
    return 1;
  }
  if (fake_input_version < 4) {
    fprintf(stderr, "the compositor's org_kde_kwin_fake_input is version %u; absolute motion and keys need 4\n",
            fake_input_version);
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake_input, "lumarello-fake-input", "end-to-end tests");
  if (!answer(display, "ready")) return 1;

  char line[256];
  while (fgets(line, sizeof line, stdin) != NULL) {
    double x = 0, y = 0;
    unsigned code = 0, state = 0;
    if (sscanf(line, "move %lf %lf", &x, &y) == 2) {
      org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_double(x), wl_fixed_from_double(y));
    } else if (sscanf(line, "button %u %u", &code, &state) == 2) {
      org_kde_kwin_fake_input_button(fake_input, code, state);
    } else if (sscanf(line, "key %u %u", &code, &state) == 2) {
      org_kde_kwin_fake_input_keyboard_key(fake_input, code, state);
    } else {
      fprintf(stderr, "unknown command: %s", line);
      printf("error\n");
      fflush(stdout);
      continue;
    }
    if (!answer(display, "ok")) return 1;
  }
  wl_display_disconnect(display);
  return 0;
}
