/*
 * Tests build_context_on_thread, which runs a context builder on a thread of its own and returns
 * the AppContext it made. The default builder fills in the configuration and the compiled-in page
 * files. The thread gets an 8 MiB stack, and a builder that throws ends the process with status
 * 101.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/host.hpp"

namespace lumarello {
namespace {

TEST(StartupThread, BuildsTheContextOnItsOwnThread) {
  AppContext context = build_context_on_thread(EmbeddedPageFiles::compiled_in());
  EXPECT_EQ(context.config.product_name, "Lumarello");
  ASSERT_TRUE(context.assets);
  EXPECT_TRUE(context.assets->get_page_file("/index.html").has_value());
}

TEST(StartupThread, StackIsEightMebibytes) {
  std::size_t seen = 0;
  // Reads the stack size of the thread it runs on, then builds as usual so the call still returns
  // a real context.
  ContextBuilder probe = [&](EmbeddedPageFiles files) {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &seen);
    pthread_attr_destroy(&attributes);
    return run_context_builder(std::move(files));
  };
  (void)build_context_on_thread(EmbeddedPageFiles::compiled_in(), probe);
  // 8 × 1024 × 1024 = 8388608 bytes.
  EXPECT_EQ(seen, 8u * 1024 * 1024);
}

TEST(StartupThreadDeathTest, FailingBuilderReportsAndExits101) {
  ContextBuilder failing = [](EmbeddedPageFiles) -> AppContext { throw std::runtime_error("invalid version"); };
  // The expected text is matched against the child's standard error; the exception's message is
  // reported under the thread name create-config.
  EXPECT_EXIT(
      (void)build_context_on_thread(EmbeddedPageFiles::compiled_in(), failing), testing::ExitedWithCode(101),
      "thread 'create-config' panicked: invalid version\nLumarello: failed to create the application configuration");
}

}  // namespace
}  // namespace lumarello
