/*
 * Checks how page permissions are catalogued, resolved, stored and enforced. The stock catalogues
 * feed resolve_capability, which expands a Capability's permission references into a
 * PagePermissionSet, and resolving the page's capability must reproduce the stored set from
 * page_permission_set. An authority built from the stock data by build_page_permission_authority,
 * or from a hand-made set by new_permission_authority, answers authorize with no value for an
 * allowed call and with an ACL message for a refused one. glob_match and check_opener_url are
 * checked as the pattern matching and the URL allow-list that grants and the opener scope use.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/permission_catalogues.hpp"
#include "config/permission_resolver.hpp"
#include "config/permission_set.hpp"
#include "webshell/opener_scope.hpp"
#include "webshell/permissions.hpp"

namespace {

using lumarello::Capability;
using webshell::CallSource;
using webshell::CataloguePermission;
using webshell::PagePermissionSet;
using webshell::PermissionCatalogue;
using webshell::PermissionGrant;
using webshell::PermissionScope;
using webshell::ScopeValue;

// The two sources differ in their first field, true for the local page and false for the remote
// one, and in their URL; both come from the window and webview labelled main.
const CallSource kLocalMain{true, "lumarello://localhost/index.html", "main", "main"};
const CallSource kRemoteMain{false, "http://127.0.0.1:8123/index.html", "main", "main"};

// Builds a scope value that holds a single "url" entry, the form that the opener scope and the
// resolver tests use for URL patterns.
ScopeValue url(std::string pattern) { return ScopeValue{{{"url", std::move(pattern)}}}; }

// Keys come out in the map's sorted order, so a comparison built on them also checks the order.
std::vector<std::string> keys_of(const std::map<std::string, std::vector<PermissionGrant>>& entries) {
  std::vector<std::string> keys;
  for (const auto& [key, grants] : entries) keys.push_back(key);
  return keys;
}

// The exact refusal text that authorize returns for a command that is not allowed.
std::string acl(const std::string& name) { return "Command " + name + " not allowed by ACL"; }

// The capability the program's stored set is the resolution of.
Capability page_capability() {
  Capability capability;
  // core:default pulls in every core sub-catalogue's default set, as the core row below lists, and
  // the seven core:window entries add window operations on top of them.
  capability.permissions = {"core:default", "dialog:default", "fs:default", "opener:default"};
  for (const char* window_permission : {"allow-show", "allow-hide", "allow-set-focus", "allow-set-always-on-top",
                                        "allow-maximize", "allow-unmaximize", "allow-unminimize"}) {
    capability.permissions.push_back(std::string("core:window:") + window_permission);
  }
  capability.windows = {"main"};
  return capability;
}

TEST(PagePermissionSet, HoldsTheAllowedKeysOfEachGroupWithOneLocalMainGrant) {
  const PagePermissionSet set = lumarello::page_permission_set();

  // window's 35 is the 28 members of core:window:default plus the seven permissions added by
  // page_capability. opener's 2 is its three defaults minus allow-default-urls, which grants no
  // command. fs's 9 is the two plus seven commands of its two allowing default members. In all
  // there are 113 keys.
  const std::map<std::string, std::size_t> expected_groups{
      {"app", 8},    {"dialog", 3}, {"event", 4},     {"fs", 9},    {"image", 5},   {"menu", 22},
      {"opener", 2}, {"path", 8},   {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 35},
  };
  std::map<std::string, std::size_t> groups;
  // Every allowed key carries exactly this grant: local only, no remote URL pattern, window main,
  // no webview labels and no scope id.
  const PermissionGrant only_grant{true, std::nullopt, {"main"}, {}, std::nullopt};
  for (const auto& [key, grants] : set.allowed_commands) {
    // parse_permission_key splits a key such as plugin:window|show into its group, here window; a
    // key it cannot parse fails the test.
    const auto parts = webshell::parse_permission_key(key);
    ASSERT_TRUE(parts.has_value()) << key;
    ++groups[parts->group];
    EXPECT_EQ(grants, std::vector{only_grant}) << key;
  }
  EXPECT_EQ(groups, expected_groups);
  EXPECT_EQ(set.allowed_commands.size(), 113u);

  // page_allowed_keys is the stored key list, and the set's keys must match it in the same order.
  const auto stored = lumarello::page_allowed_keys();
  EXPECT_EQ(keys_of(set.allowed_commands), std::vector<std::string>(stored.begin(), stored.end()));

  // These sample keys come from the default sets and from the added window permissions.
  for (const char* key : {"plugin:app|webshell_version", "plugin:window|hide", "plugin:window|show",
                          "plugin:window|maximize", "plugin:window|set_focus", "plugin:event|listen",
                          "plugin:dialog|save", "plugin:opener|open_url", "plugin:fs|scope-app-index"}) {
    EXPECT_TRUE(set.allowed_commands.contains(key)) << key;
  }
  // Operations outside both, such as closing, minimizing or writing files, must be absent.
  for (const char* key : {"plugin:window|close", "plugin:window|minimize", "plugin:opener|open_path",
                          "plugin:webview|create_webview", "plugin:fs|write_file"}) {
    EXPECT_FALSE(set.allowed_commands.contains(key)) << key;
  }

  // fs's deny-default set names two permissions that have no commands, so nothing ends up denied.
  EXPECT_TRUE(set.denied_commands.empty());
  EXPECT_TRUE(set.command_scopes.empty());
  EXPECT_FALSE(set.has_app_acl);
  // fs gets an empty global scope entry, while opener's scope holds the four URL patterns of
  // allow-default-urls.
  const std::map<std::string, PermissionScope> expected_scopes{
      {"fs", PermissionScope{}},
      {"opener", PermissionScope{{url("mailto:*"), url("tel:*"), url("http://*"), url("https://*")}, {}}},
  };
  EXPECT_EQ(set.global_scopes, expected_scopes);
}

TEST(PermissionCatalogues, HaveTheStockSizesAndDefaultSets) {
  struct Row {
    std::string name;
    std::size_t permissions;
    std::size_t sets;
    std::size_t default_members;
  };
  // The columns are the catalogue name, the number of permissions, the number of sets and the size
  // of the default set; core has only a default set, and it names the other core catalogues'
  // defaults.
  const std::vector<Row> rows{
      {"clipboard-manager", 12, 0, 0},
      {"core", 0, 0, 9},
      {"core:app", 30, 0, 8},
      {"core:event", 8, 0, 4},
      {"core:image", 10, 0, 5},
      {"core:menu", 44, 0, 22},
      {"core:path", 16, 0, 8},
      {"core:resources", 2, 0, 1},
      {"core:tray", 24, 0, 12},
      {"core:webview", 36, 0, 4},
      {"core:window", 156, 0, 28},
      {"dialog", 10, 0, 3},
      {"fs", 140, 151, 3},
      {"global-shortcut", 10, 0, 0},
      {"opener", 7, 0, 3},
  };
  const auto catalogues = lumarello::stock_permission_catalogues();
  ASSERT_EQ(catalogues.size(), rows.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(catalogues.contains(row.name));
    const PermissionCatalogue& catalogue = catalogues.at(row.name);
    EXPECT_EQ(catalogue.name, row.name);
    EXPECT_EQ(catalogue.permissions.size(), row.permissions);
    EXPECT_EQ(catalogue.sets.size(), row.sets);
    EXPECT_EQ(catalogue.default_set.size(), row.default_members);
    for (const auto& [id, permission] : catalogue.permissions) {
      EXPECT_EQ(permission.identifier, id);
      // Permission ids and set ids share one namespace per catalogue; an id in both is ambiguous,
      // which the resolver refuses, as the loop:twice case shows.
      EXPECT_FALSE(catalogue.sets.contains(id)) << id << " is both a permission and a set";
    }
    for (const auto& [id, set] : catalogue.sets) EXPECT_EQ(set.identifier, id);
  }
  EXPECT_EQ(catalogues.at("core").default_set,
            (std::vector<std::string>{"core:app:default", "core:event:default", "core:image:default",
                                      "core:menu:default", "core:path:default", "core:resources:default",
                                      "core:tray:default", "core:webview:default", "core:window:default"}));
}

TEST(PermissionCatalogues, PairOneAllowWithOneDenyPerOperation) {
  const auto catalogues = lumarello::stock_permission_catalogues();
  for (const auto& [name, catalogue] : catalogues) {
    // core has no permissions, and fs's permissions do not follow the one-operation pattern, so
    // both are skipped.
    if (name == "core" || name == "fs") continue;
    for (const auto& [id, permission] : catalogue.permissions) {
      SCOPED_TRACE(name + " " + id);
      // allow-default-urls is the only opener entry that grants no command, only the URL scope.
      if (name == "opener" && id == "allow-default-urls") {
        EXPECT_TRUE(permission.allow.empty() && permission.deny.empty());
        EXPECT_EQ(permission.scope_allow,
                  (std::vector<ScopeValue>{url("mailto:*"), url("tel:*"), url("http://*"), url("https://*")}));
        continue;
      }
      const bool allows = id.starts_with("allow-");
      ASSERT_TRUE(allows || id.starts_with("deny-"));
      // The operation is the id after its prefix of 6 or 5 characters: allow-open-url gives
      // open-url, and dashes then become underscores in the command, open_url.
      const std::string operation = id.substr(allows ? 6 : 5);
      const auto& commands = allows ? permission.allow : permission.deny;
      EXPECT_TRUE((allows ? permission.deny : permission.allow).empty());
      ASSERT_EQ(commands.size(), 1u);
      std::string expected = operation;
      // dialog's ask and confirm permissions both map to the message command.
      if (name == "dialog" && (operation == "ask" || operation == "confirm")) expected = "message";
      for (char& c : expected) c = c == '-' ? '_' : c;
      EXPECT_EQ(commands[0], expected);
      // Every allow-X has a deny-X that names the same single command, and the same holds the
      // other way round.
      const std::string counterpart = (allows ? "deny-" : "allow-") + operation;
      ASSERT_TRUE(catalogue.permissions.contains(counterpart));
      EXPECT_EQ(allows ? catalogue.permissions.at(counterpart).deny : catalogue.permissions.at(counterpart).allow,
                commands);
    }
  }
}

TEST(PermissionCatalogues, FileAccessDefaultSetAndEveryReferenceResolve) {
  const auto catalogues = lumarello::stock_permission_catalogues();
  const PermissionCatalogue& fs = catalogues.at("fs");
  // fs's default set holds two allowing permissions and the deny-default set.
  EXPECT_EQ(fs.default_set,
            (std::vector<std::string>{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
  EXPECT_EQ(fs.permissions.at("create-app-specific-dirs").allow,
            (std::vector<std::string>{"mkdir", "scope-app-index"}));
  EXPECT_EQ(fs.permissions.at("read-app-specific-dirs-recursive").allow,
            (std::vector<std::string>{"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                                      "read_text_file_lines_next", "exists", "scope-app-recursive"}));
  EXPECT_EQ(fs.sets.at("deny-default").permissions,
            (std::vector<std::string>{"deny-webview-data-linux", "deny-webview-data-windows"}));
  for (const char* id : {"deny-webview-data-linux", "deny-webview-data-windows"}) {
    // The two deny members are empty, with no commands and no scopes.
    EXPECT_EQ(fs.permissions.at(id), (CataloguePermission{id, {}, {}, {}, {}}));
  }
  // The path scopes that those two command lists name exist as scopes, with values.
  for (const char* id : {"scope-app-index", "scope-app-recursive"}) {
    ASSERT_TRUE(fs.permissions.contains(id));
    EXPECT_FALSE(fs.permissions.at(id).scope_allow.value_or(std::vector<ScopeValue>{}).empty());
  }

  // No set of any catalogue refers to something that is not there.
  Capability everything;
  // Naming every catalogue's default and every set at once makes the resolver follow every
  // reference, and any reference that leads nowhere makes it return an error.
  everything.windows = {"main"};
  for (const auto& [name, catalogue] : catalogues) {
    everything.permissions.push_back(name + ":default");
    for (const auto& [id, set] : catalogue.sets) everything.permissions.push_back(name + ":" + id);
  }
  const auto resolved = lumarello::resolve_capability(catalogues, everything);
  EXPECT_TRUE(resolved.ok()) << resolved.error();
}

TEST(PermissionResolver, PageCapabilityGivesTheStoredSet) {
  const auto resolved = lumarello::resolve_capability(lumarello::stock_permission_catalogues(), page_capability());
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  const PagePermissionSet stored = lumarello::page_permission_set();
  // The keys are compared first, so a mismatch shows which commands differ before the whole-set
  // comparison runs.
  EXPECT_EQ(keys_of(resolved.value().allowed_commands), keys_of(stored.allowed_commands));
  EXPECT_EQ(resolved.value(), stored);
}

TEST(PermissionResolver, ExpandsSetsAcrossCataloguesAndPlacesScopes) {
  std::map<std::string, PermissionCatalogue> catalogues;
  // A made-up catalogue named core:shapes; its commands land in group shapes, so the core: prefix
  // is dropped and a key reads plugin:shapes|draw.
  PermissionCatalogue& shapes = catalogues["core:shapes"];
  shapes.name = "core:shapes";
  shapes.permissions["allow-draw"] = {"allow-draw", {"draw"}, {}, {}, {}};
  shapes.permissions["deny-erase"] = {"deny-erase", {}, {"erase"}, {}, {}};
  shapes.permissions["allow-fetch"] = {"allow-fetch", {"fetch"}, {}, std::vector{url("https://a/*")}, {}};
  shapes.permissions["no-values"] = {"no-values", {}, {}, {}, {}};
  shapes.permissions["sites"] = {"sites", {}, {}, std::vector{url("https://b/*")}, std::vector{url("https://b/x")}};
  shapes.sets["inner"] = {"inner", {"allow-draw", "deny-erase"}};
  // outer includes inner and also names allow-draw again, yet the result holds a single draw
  // grant, because duplicates reached along several paths collapse.
  shapes.sets["outer"] = {"outer", {"inner", "allow-draw", "allow-fetch"}};
  shapes.default_set = {"outer", "no-values"};
  PermissionCatalogue& links = catalogues["links"];
  links.name = "links";
  // links:all crosses catalogues through core:shapes:default, which brings in outer and no-values,
  // and through sites, which has scope values but no commands.
  links.sets["all"] = {"all", {"core:shapes:default", "core:shapes:sites"}};

  Capability capability;
  capability.permissions = {"links:all", "core:shapes:inner"};
  capability.windows = {"w*"};
  capability.webviews = {"v"};
  const auto resolved = lumarello::resolve_capability(catalogues, capability);
  ASSERT_TRUE(resolved.ok()) << resolved.error();

  // Each grant copies the capability's window and webview patterns.
  const PermissionGrant plain{true, std::nullopt, {"w*"}, {"v"}, std::nullopt};
  PermissionGrant scoped = plain;
  // allow-fetch pairs a command with scope values, so its grant points at command scope 0. The
  // scope values of sites, which has no command, become the global scope of group shapes, and
  // no-values contributes nothing.
  scoped.scope_id = 0;
  PagePermissionSet expected;
  expected.allowed_commands = {{"plugin:shapes|draw", {plain}}, {"plugin:shapes|fetch", {scoped}}};
  expected.denied_commands = {{"plugin:shapes|erase", {plain}}};
  expected.command_scopes = {{0, PermissionScope{{url("https://a/*")}, {}}}};
  expected.global_scopes = {{"shapes", PermissionScope{{url("https://b/*")}, {url("https://b/x")}}}};
  EXPECT_EQ(resolved.value(), expected);
}

TEST(PermissionResolver, RefusesReferencesThatLeadNowhere) {
  std::map<std::string, PermissionCatalogue> catalogues;
  PermissionCatalogue& loop = catalogues["loop"];
  loop.name = "loop";
  // a and b refer to each other, and twice is both a set and a permission.
  loop.sets["a"] = {"a", {"b"}};
  loop.sets["b"] = {"b", {"a"}};
  loop.sets["twice"] = {"twice", {}};
  loop.permissions["twice"] = {"twice", {"x"}, {}, {}, {}};
  loop.permissions["fine"] = {"fine", {"x"}, {}, {}, {}};
  // Each bad reference sits next to the valid loop:fine, and the error must contain its reason: a
  // cycle, an unknown catalogue, a missing id, a reference with no catalogue prefix, or an id that
  // is both a set and a permission.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"loop:a", "contains itself"},  {"nowhere:fine", "unknown catalogue"}, {"loop:missing", "unknown permission"},
      {"fine", "names no catalogue"}, {"loop:twice", "ambiguous"},
  };
  for (const auto& [reference, reason] : rows) {
    Capability capability;
    capability.permissions = {"loop:fine", reference};
    capability.windows = {"main"};
    const auto resolved = lumarello::resolve_capability(catalogues, capability);
    ASSERT_FALSE(resolved.ok()) << reference;
    EXPECT_NE(resolved.error().find(reason), std::string::npos) << reference << ": " << resolved.error();
  }
}

TEST(PermissionAuthority, ChecksPageCallsAgainstTheStoredSet) {
  const auto authority = lumarello::build_page_permission_authority();
  CallSource other_window = kLocalMain;
  other_window.window_label = "other";
  other_window.webview_label = "other";
  // Labels are matched case-sensitively, so Main does not match the grant for main.
  CallSource main_in_capitals = kLocalMain;
  main_in_capitals.window_label = "Main";
  main_in_capitals.webview_label = "Main";
  struct Row {
    CallSource source;
    std::string command;
    bool allowed;
  };
  // Command names must match exactly, so Show or a trailing blank is refused. App commands such as
  // capture_primary_screen pass from the local main page and are refused from the remote page.
  const std::vector<Row> rows{
      {kLocalMain, "plugin:window|show", true},
      {kLocalMain, "plugin:window|set_always_on_top", true},
      {kLocalMain, "plugin:window|unmaximize", true},
      {kLocalMain, "plugin:window|unminimize", true},
      {kLocalMain, "plugin:dialog|open", true},
      {kLocalMain, "plugin:dialog|message", true},
      {kLocalMain, "plugin:opener|reveal_item_in_dir", true},
      {kLocalMain, "plugin:fs|scope-app-index", true},
      {kLocalMain, "capture_primary_screen", true},
      {kLocalMain, "load_image_file_as_data_url", true},
      {kLocalMain, "plugin:window|close", false},
      {kLocalMain, "plugin:window|minimize", false},
      {kLocalMain, "plugin:window|Show", false},
      {kLocalMain, "plugin:window|show ", false},
      {kLocalMain, "plugin:", false},
      {kLocalMain, "plugin:fs|write_file", false},
      {other_window, "plugin:window|show", false},
      {main_in_capitals, "plugin:window|show", false},
      {kRemoteMain, "plugin:window|show", false},
      {kRemoteMain, "capture_primary_screen", false},
      {kRemoteMain, "save_png_to_path", false},
  };
  for (const Row& row : rows) {
    const auto verdict = authority->authorize(row.source, row.command);
    if (row.allowed) {
      EXPECT_EQ(verdict, std::nullopt) << row.command;
    } else {
      EXPECT_EQ(verdict, acl(row.command)) << row.command << " from " << row.source.window_label;
    }
  }
}

TEST(PermissionAuthority, RefusesWhatTheCapabilityDoesNotTakeAndEverythingToARemotePage) {
  const auto authority = lumarello::build_page_permission_authority();
  // These two catalogues are stocked but not taken by the page capability, so each of their
  // allowed operations must be refused.
  for (const char* name : {"clipboard-manager", "global-shortcut"}) {
    const PermissionCatalogue& catalogue = authority->catalogues().at(name);
    ASSERT_FALSE(catalogue.permissions.empty());
    for (const auto& [id, permission] : catalogue.permissions) {
      for (const std::string& operation : permission.allow) {
        const std::string key = webshell::make_permission_key(name, operation);
        EXPECT_EQ(authority->authorize(kLocalMain, key), acl(key));
      }
    }
  }
  // Each stored grant is local-only, so every stored key passes from the local main page and fails
  // from the remote one.
  for (const auto& [key, grants] : authority->permission_set().allowed_commands) {
    EXPECT_EQ(authority->authorize(kLocalMain, key), std::nullopt) << key;
    EXPECT_EQ(authority->authorize(kRemoteMain, key), acl(key));
  }
}

TEST(PermissionAuthority, DenialsWinAndGrantsMatchOriginWindowOrWebView) {
  PagePermissionSet set;
  const PermissionGrant local_main{true, std::nullopt, {"main"}, {}, std::nullopt};
  set.allowed_commands["plugin:a|both"] = {local_main};
  // both is allowed and denied for the same source, and the denial wins.
  set.denied_commands["plugin:a|both"] = {local_main};
  set.allowed_commands["plugin:a|other_denied"] = {local_main};
  // other_denied is denied only for window tool, so the call from main still passes.
  set.denied_commands["plugin:a|other_denied"] = {PermissionGrant{true, std::nullopt, {"tool"}, {}, std::nullopt}};
  // A grant with no window patterns but a webview pattern matches on the webview label, so view-1
  // passes and main does not.
  set.allowed_commands["plugin:a|by_webview"] = {PermissionGrant{true, std::nullopt, {}, {"view-*"}, std::nullopt}};
  set.allowed_commands["plugin:a|remote"] = {
      PermissionGrant{false, std::string("https://trusted.test/*"), {"main"}, {}, std::nullopt}};
  set.allowed_commands["own_granted"] = {local_main};
  // With has_app_acl set, a command without the plugin: prefix passes only when it is listed, so
  // own_not_granted is refused.
  set.has_app_acl = true;
  const auto authority = webshell::new_permission_authority({}, set);

  CallSource in_view = kLocalMain;
  in_view.window_label = "elsewhere";
  in_view.webview_label = "view-1";
  CallSource trusted = kRemoteMain;
  trusted.url = "https://trusted.test/page";
  struct Row {
    CallSource source;
    std::string command;
    bool allowed;
  };
  const std::vector<Row> rows{
      {kLocalMain, "plugin:a|both", false},   {kLocalMain, "plugin:a|other_denied", true},
      {in_view, "plugin:a|by_webview", true}, {kLocalMain, "plugin:a|by_webview", false},
      {trusted, "plugin:a|remote", true},     {kRemoteMain, "plugin:a|remote", false},
      {kLocalMain, "plugin:a|remote", false}, {kLocalMain, "own_granted", true},
      {kLocalMain, "own_not_granted", false},
  };
  for (const Row& row : rows) {
    const std::optional<std::string> expected = row.allowed ? std::nullopt : std::optional(acl(row.command));
    EXPECT_EQ(authority->authorize(row.source, row.command), expected)
        << row.command << " from " << row.source.url << " " << row.source.window_label;
  }
}

TEST(GlobMatch, StarSpansAnyRunAndMatchingIsCaseSensitive) {
  struct Row {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // * matches any run of characters, including slashes and the empty run, so a**b matches ab, and
  // *a*b has to skip past an earlier b. ? matches exactly one character, and a two-byte UTF-8
  // sequence counts as one. $ is literal.
  const std::vector<Row> rows{
      {"main", "main", true},
      {"main", "mai", false},
      {"main", "main2", false},
      {"main", "MAIN", false},
      {"*", "", true},
      {"*", "a/b/c", true},
      {"a*b", "a/x/b", true},
      {"a*b", "a/x/bc", false},
      {"*a*b", "xaxxbab", true},
      {"a**b", "ab", true},
      {"?", "", false},
      {"?", "\xC3\xA9", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"", "", true},
      {"", "x", false},
      {"$APPDATA/*", "$APPDATA/x/y", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(webshell::glob_match(row.pattern, row.text), row.matches) << row.pattern << " / " << row.text;
  }
}

TEST(OpenerScope, OpensOnlyAddressesOfTheAllowList) {
  const auto authority = lumarello::build_page_permission_authority();
  struct Row {
    const char* address;
    bool allowed;
  };
  const std::vector<Row> rows{
      {"https://example.test/x", true},
      {"http://example.test/a/b?c=d#e", true},
      {"mailto:someone@example.test", true},
      {"tel:+15550100", true},
      {"https://", true},
      {"file:///etc/passwd", false},
      {"HTTPS://example.test", false},
      {"Mailto:someone@example.test", false},
      {"https:/example.test", false},
      {" https://example.test", false},
      {"javascript:alert(1)", false},
      {"ftp://example.test", false},
      {"", false},
  };
  for (const Row& row : rows) {
    const auto verdict = webshell::check_opener_url(*authority, row.address);
    EXPECT_EQ(verdict.ok(), row.allowed) << row.address;
    if (!row.allowed) {
      // The refusal message repeats the address as it was given.
      EXPECT_EQ(verdict.error(), std::string("Not allowed to open url ") + row.address);
    }
  }
}

TEST(OpenerScope, DenyListWinsAndNoScopeOpensNothing) {
  PagePermissionSet set;
  // A deny pattern overrides a matching allow pattern.
  set.global_scopes["opener"] = PermissionScope{{url("https://*")}, {url("https://blocked.test/*")}};
  const auto with_deny = webshell::new_permission_authority({}, set);
  EXPECT_TRUE(webshell::check_opener_url(*with_deny, "https://fine.test/").ok());
  EXPECT_EQ(webshell::check_opener_url(*with_deny, "https://blocked.test/x").error(),
            "Not allowed to open url https://blocked.test/x");

  // With no opener scope at all, every URL is refused.
  const auto without_scope = webshell::new_permission_authority({}, PagePermissionSet{});
  EXPECT_FALSE(webshell::check_opener_url(*without_scope, "https://fine.test/").ok());
}

}  // namespace
