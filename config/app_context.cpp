/*
 * Assembles the program's start-up context from compile-time constants: one hidden main window,
 * the development address and dist folder, the bundle icons, the package identity, the default
 * window icon and the permission authority. build_app_context fills a default-constructed context
 * field by field. Moving the page files into shared ownership is its last step.
 */
#include "config/app_context.hpp"

#include <memory>
#include <stdexcept>

#include "config/permission_catalogues.hpp"
#include "config/permission_set.hpp"

namespace lumarello {

WindowDefinition main_window_definition() {
  WindowDefinition window;
  window.label = std::string(MAIN_WINDOW_LABEL);
  window.url = "index.html";
  window.title = std::string(PRODUCT_NAME);
  window.width = 1180;
  window.height = 760;
  window.min_width = 900;
  window.min_height = 600;
  window.visible = false;
  window.create = true;
  window.drag_drop_enabled = true;
  window.incognito = false;
  return window;
}

AppContext build_app_context(EmbeddedPageFiles files) {
  AppContext context;
  CompiledConfig& config = context.config;
  config.product_name = std::string(PRODUCT_NAME);
  config.version = std::string(PRODUCT_VERSION);
  config.identifier = std::string(APP_IDENTIFIER);
  config.app.windows.push_back(main_window_definition());
  config.app.with_global_object = false;

  // Parsed before anything is returned, so a malformed DEV_URL stops start-up with an exception
  // rather than yielding a context without a development address.
  auto dev_url = webshell::Url::parse(DEV_URL);
  if (!dev_url) throw std::runtime_error("invalid development address");
  config.build.dev_url = *dev_url;
  config.build.frontend_dist = std::string(FRONTEND_DIST);

  config.bundle.icons = {"icons/32x32.png",   "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/256x256.png", "icons/icon.ico",    "icons/icon.png"};

  auto version = webshell::SemVer::parse(PRODUCT_VERSION);
  if (!version) throw std::runtime_error("invalid version");
  context.package_info = AppIdentity{
      .name = std::string(PRODUCT_NAME),
      .version = *version,
      .authors = "Velmora",
      .description = "Lumarello screenshot capture and self-host upload utility",
      .crate_name = std::string(PACKAGE_NAME),
  };

  // The authority pairs the stock catalogues with the page's precomputed permission set;
  // build_page_permission_authority makes the same pairing.
  context.authority = webshell::new_permission_authority(stock_permission_catalogues(), page_permission_set());
  context.default_window_icon = webshell::Image{APP_ICON_IMAGE, APP_ICON_SIZE, APP_ICON_SIZE};
  context.assets = std::make_shared<const EmbeddedPageFiles>(std::move(files));
  return context;
}

AppContext run_context_builder(EmbeddedPageFiles files) { return build_app_context(std::move(files)); }

}  // namespace lumarello
