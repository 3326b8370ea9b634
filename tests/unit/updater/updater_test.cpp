#include <tallyvine/updater/linux_updater.hpp>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>

#include <tallyvine/updater/install.hpp>

#include "support.hpp"

namespace {

using namespace tallyvine::updater;
using namespace std::chrono_literals;
using namespace tvtest;

// A loopback feed with packages signed at test time, and an "installed
// program" in a throwaway folder that the updater replaces.
class UpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    keys_ = make_keys(keys_dir_.path(), "release");
    other_keys_ = make_keys(keys_dir_.path(), "other");
    exe_ = install_dir_ / "tallyvine";
    package_.reserve(2 << 20);
    for (int i = 0; i < (2 << 20); ++i) package_.push_back(static_cast<char>(i ^ (i >> 11)));
    write_file(keys_dir_ / "package", package_);
    signature_ = sign_release("1.0.1");
    reset();
  }

  // The installed 1.0.0 program alone in its folder, and the feed offering 1.0.1.
  void reset() {
    for (const auto& name : list_dir(install_dir_.path())) fs::remove(install_dir_ / name);
    write_file(exe_, installed_);
    ::chmod(exe_.c_str(), 0755);
    server_.set("/tallyvine-1.0.1", {.body = package_});
    publish("1.0.1", signature_);
  }

  // Signs the test package the way the release script does.
  std::string sign_release(const std::string& version, const std::string& platform = "linux-x86_64",
                           const std::string& product = "tallyvine") {
    return sign(keys_, keys_dir_ / "package", product + " " + version + " " + platform + " 2026-12-15T08:00:00Z");
  }

  static std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '\n') out += "\\n";
      else if (c == '\t') out += "\\t";
      else if (c == '"' || c == '\\') out += std::string("\\") + c;
      else out += c;
    }
    return out + "\"";
  }

  void publish(const std::string& version, const std::string& signature, const std::string& path = "/tallyvine-1.0.1",
               const std::string& platform = "linux-x86_64") {
    server_.set("/latest.json", {.body = "{\"version\": " + quoted(version) +
                                         ", \"notes\": \"Arreglos\", \"pub_date\": "
                                         "\"2026-12-15T08:00:00Z\", \"platforms\": {" +
                                         quoted(platform) + ": {\"url\": " + quoted(server_.url(path)) +
                                         ", \"signature\": " + quoted(signature) + "}}}"});
  }

  std::unique_ptr<Updater> updater(const std::string& public_key = {}) {
    return make_linux_updater({.endpoint = server_.url("/latest.json"),
                               .public_key = public_key.empty() ? keys_.setting() : public_key,
                               .current_version = "1.0.0",
                               .executable = exe_,
                               .platform = "linux-x86_64",
                               .url_policy = {.allow_loopback_http = true},
                               .max_package_bytes = 8 << 20,
                               .stall_timeout = 2s});
  }

  Result<std::optional<UpdateHandle>> check(Updater& u) {
    std::optional<Result<std::optional<UpdateHandle>>> out;
    bool returned = false;
    u.check([&](Result<std::optional<UpdateHandle>> r) {
      EXPECT_TRUE(returned) << "the callback ran before check() returned";
      out = std::move(r);
    });
    returned = true;
    EXPECT_TRUE(run_until([&] { return out.has_value(); }));
    return std::move(*out);
  }

  Result<void> download_and_install(Updater& u, std::uint64_t id, std::vector<std::string>* log = nullptr) {
    std::optional<Result<void>> out;
    ProgressEvents events;
    if (log) {
      events.started = [log](std::optional<std::uint64_t> total) {
        log->push_back("started:" + (total ? std::to_string(*total) : "?"));
      };
      events.progress = [log](std::uint64_t) {
        if (log->back() != "chunk") log->push_back("chunk");
      };
      events.finished = [log] { log->push_back("finished"); };
    }
    u.download_and_install(id, events, [&](Result<void> r) {
      folder_at_callback_ = list_dir(install_dir_.path());
      out = std::move(r);
    });
    EXPECT_TRUE(run_until([&] { return out.has_value(); }));
    return std::move(*out);
  }

  void expect_untouched() {
    EXPECT_EQ(read_file(exe_), installed_);
    EXPECT_EQ(list_dir(install_dir_.path()), std::vector<std::string>{"tallyvine"});
  }

  TempDir keys_dir_, install_dir_;
  KeyPair keys_, other_keys_;
  fs::path exe_;
  const std::string installed_ = "the installed 1.0.0 build\n";
  std::string package_;
  std::string signature_;
  LoopbackServer server_;
  std::vector<std::string> folder_at_callback_;
};

TEST_F(UpdaterTest, CheckTable) {
  struct Case {
    const char* name;
    std::function<void(UpdaterTest&)> arrange;
    std::optional<std::string> offered;  // none: nothing offered
    std::optional<Code> error;
    std::string public_key = {};
  };
  const std::vector<Case> cases = {
      {"newer version", [](UpdaterTest&) {}, "1.0.1", std::nullopt},
      {"equal version", [](UpdaterTest& t) { t.publish("1.0.0", t.signature_); }, std::nullopt, std::nullopt},
      {"older version", [](UpdaterTest& t) { t.publish("0.9.9", t.signature_); }, std::nullopt, std::nullopt},
      {"pre-release of the next version",
       [](UpdaterTest& t) { t.publish("1.0.1-beta.2", t.sign_release("1.0.1-beta.2")); }, "1.0.1-beta.2", std::nullopt},
      {"no package for this platform",
       [](UpdaterTest& t) { t.publish("1.0.1", t.signature_, "/tallyvine-1.0.1", "windows-x86_64"); }, std::nullopt,
       std::nullopt},
      {"malformed version", [](UpdaterTest& t) { t.publish("1.0", t.signature_); }, std::nullopt, Code::bad_version},
      {"feed is not JSON", [](UpdaterTest& t) { t.server_.set("/latest.json", {.body = "<html>"}); }, std::nullopt,
       Code::bad_feed},
      {"feed missing", [](UpdaterTest& t) { t.server_.set("/latest.json", {.status = 404}); }, std::nullopt,
       Code::network},
      {"signed with another key",
       [](UpdaterTest& t) { t.publish("1.0.1", sign(t.other_keys_, t.keys_dir_ / "package", "other")); }, std::nullopt,
       Code::wrong_key},
      {"legacy signature",
       [](UpdaterTest& t) { t.publish("1.0.1", sign(t.keys_, t.keys_dir_ / "package", "legacy", true)); }, std::nullopt,
       Code::legacy_signature},
      {"package on plain http elsewhere",
       [](UpdaterTest& t) {
         t.server_.set("/latest.json", {.body = "{\"version\": \"1.0.1\", \"platforms\": {\"linux-x86_64\": "
                                                "{\"url\": \"http://updates.example/p\", \"signature\": " +
                                                quoted(t.signature_) + "}}}"});
       },
       std::nullopt, Code::bad_url},
      {"no public key in this build", [](UpdaterTest&) {}, std::nullopt, Code::not_configured, "="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.arrange(*this);
    // "=" stands for the empty setting, since empty means "the test key" here.
    auto u = c.public_key == "=" ? make_linux_updater({.endpoint = server_.url("/latest.json"),
                                                       .current_version = "1.0.0",
                                                       .executable = exe_,
                                                       .url_policy = {.allow_loopback_http = true}})
                                 : updater();
    auto r = check(*u);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, *c.error) << r.error().message;
    } else {
      ASSERT_TRUE(r) << r.error().message;
      ASSERT_EQ(r->has_value(), c.offered.has_value());
      if (c.offered) {
        EXPECT_EQ((*r)->version, *c.offered);
        EXPECT_EQ((*r)->current_version, "1.0.0");
        EXPECT_EQ((*r)->notes, "Arreglos");
        EXPECT_EQ((*r)->date, "2026-12-15T08:00:00Z");
        EXPECT_NE((*r)->raw_json.find("tallyvine-1.0.1"), std::string::npos);
      }
    }
    expect_untouched();
  }
}

// The feed's "version" is not signed; the trusted comment is. Whoever serves
// the feed, with no key at all, tries to pass a real signed package off as
// something it is not.
TEST_F(UpdaterTest, FeedServerCannotReplayOrRelabelASignedRelease) {
  struct Case {
    const char* name;
    std::string offered;  // the feed's version
    std::function<std::string(UpdaterTest&)> signature;
    Code error;
  };
  const std::vector<Case> cases = {
      {"an old release offered as 9.9.9", "9.9.9", [](UpdaterTest& t) { return t.sign_release("0.0.1"); },
       Code::wrong_release},
      {"the installed release offered as newer", "1.0.1", [](UpdaterTest& t) { return t.sign_release("1.0.0"); },
       Code::wrong_release},
      {"a newer release offered under another newer number", "1.0.2",
       [](UpdaterTest& t) { return t.sign_release("1.0.1"); }, Code::wrong_release},
      {"a version that only starts alike", "1.0.1", [](UpdaterTest& t) { return t.sign_release("1.0.10"); },
       Code::wrong_release},
      {"build metadata that precedence ignores", "1.0.1", [](UpdaterTest& t) { return t.sign_release("1.0.1+other"); },
       Code::wrong_release},
      {"another platform's build", "1.0.1", [](UpdaterTest& t) { return t.sign_release("1.0.1", "windows-x86_64"); },
       Code::wrong_release},
      {"another product signed with the same key", "1.0.1",
       [](UpdaterTest& t) { return t.sign_release("1.0.1", "linux-x86_64", "otherapp"); }, Code::wrong_release},
      {"a signature with minisign's default comment", "1.0.1",
       [](UpdaterTest& t) { return sign(t.keys_, t.keys_dir_ / "package", "timestamp:1797319275\tfile:package"); },
       Code::wrong_release},
      {"an old release whose trusted comment was edited to the offered version", "9.9.9",
       [](UpdaterTest& t) {
         std::string sig = t.sign_release("0.0.1");
         const auto at = sig.find("tallyvine 0.0.1");
         sig.replace(at, 15, "tallyvine 9.9.9");
         return sig;
       },
       Code::verification_failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    publish(c.offered, c.signature(*this));
    auto u = updater();
    auto r = check(*u);
    ASSERT_FALSE(r) << "offered " << (r && *r ? (*r)->version : "nothing");
    EXPECT_EQ(r.error().code, c.error) << r.error().message;
    if (c.error == Code::wrong_release) {
      EXPECT_EQ(r.error().message,
                "La firma de la actualización corresponde a otra versión o plataforma de Tallyvine; no se instalará.");
    }
    // Nothing was fetched, so nothing was written, and no handle exists to install.
    EXPECT_EQ(server_.hits("/tallyvine-1.0.1"), 0);
    EXPECT_FALSE(download_and_install(*u, 1));
    expect_untouched();
  }
}

TEST_F(UpdaterTest, DownloadAndInstallReplacesTheProgram) {
  auto u = updater();
  auto offered = check(*u);
  ASSERT_TRUE(offered && *offered) << (offered ? "nothing offered" : offered.error().message);
  std::vector<std::string> log;
  auto r = download_and_install(*u, (*offered)->id, &log);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(log, (std::vector<std::string>{"started:" + std::to_string(package_.size()), "chunk", "finished"}));
  EXPECT_TRUE(read_file(exe_) == package_);
  EXPECT_EQ(read_file(install_dir_ / backup_name(exe_)), installed_);
  struct stat st {};
  ASSERT_EQ(::stat(exe_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(UpdaterTest, DownloadThenInstallAsTwoSteps) {
  auto u = updater();
  auto offered = check(*u);
  ASSERT_TRUE(offered && *offered) << (offered ? "nothing offered" : offered.error().message);
  const auto id = (*offered)->id;

  std::optional<Result<void>> installed;
  u->install(id, [&](Result<void> r) { installed = std::move(r); });
  ASSERT_TRUE(run_until([&] { return installed.has_value(); }));
  ASSERT_FALSE(*installed);
  EXPECT_EQ(installed->error().code, Code::not_downloaded);

  std::optional<Result<void>> downloaded;
  u->download(id, {}, [&](Result<void> r) { downloaded = std::move(r); });
  ASSERT_TRUE(run_until([&] { return downloaded.has_value(); }));
  ASSERT_TRUE(*downloaded) << downloaded->error().message;
  EXPECT_EQ(read_file(exe_), installed_);  // downloaded, waiting beside the program
  EXPECT_EQ(list_dir(install_dir_.path()).size(), 2u);

  installed.reset();
  u->install(id, [&](Result<void> r) { installed = std::move(r); });
  ASSERT_TRUE(run_until([&] { return installed.has_value(); }));
  ASSERT_TRUE(*installed) << installed->error().message;
  EXPECT_TRUE(read_file(exe_) == package_);
}

TEST_F(UpdaterTest, RefusalsLeaveTheProgramByteIdentical) {
  struct Case {
    const char* name;
    std::function<void(UpdaterTest&)> arrange;  // after the check
    Code error;
  };
  const std::vector<Case> cases = {
      {"tampered package: one flipped byte",
       [](UpdaterTest& t) {
         std::string bad = t.package_;
         bad[bad.size() / 2] ^= 0x20;
         t.server_.set("/tallyvine-1.0.1", {.body = bad});
       },
       Code::verification_failed},
      {"package of another build",
       [](UpdaterTest& t) { t.server_.set("/tallyvine-1.0.1", {.body = t.package_.substr(1000)}); },
       Code::verification_failed},
      {"feed stalls mid-download",
       [](UpdaterTest& t) {
         t.server_.set("/tallyvine-1.0.1", {.body = t.package_, .stall_after = std::size_t{512} * 1024});
       },
       Code::stalled},
      {"connection cut mid-download",
       [](UpdaterTest& t) {
         t.server_.set("/tallyvine-1.0.1", {.body = t.package_, .close_after = std::size_t{512} * 1024});
       },
       Code::truncated},
      {"package over the size cap",
       [](UpdaterTest& t) { t.server_.set("/tallyvine-1.0.1", {.body = std::string(9 << 20, 'x')}); }, Code::too_large},
      {"package gone", [](UpdaterTest& t) { t.server_.set("/tallyvine-1.0.1", {.status = 404}); }, Code::network},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    auto u = updater();
    auto offered = check(*u);
    ASSERT_TRUE(offered && *offered) << (offered ? "nothing offered" : offered.error().message);
    c.arrange(*this);
    auto r = download_and_install(*u, (*offered)->id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, c.error) << r.error().message;
    // Nothing is left behind by the time the failure is reported.
    EXPECT_EQ(folder_at_callback_, std::vector<std::string>{"tallyvine"});
    expect_untouched();
  }
}

TEST_F(UpdaterTest, ASystemInstallationIsRefusedBeforeDownloading) {
  auto u = make_linux_updater({.endpoint = server_.url("/latest.json"),
                               .public_key = keys_.setting(),
                               .current_version = "1.0.0",
                               .executable = "/usr/bin/true",
                               .url_policy = {.allow_loopback_http = true}});
  auto offered = check(*u);
  ASSERT_TRUE(offered && *offered) << (offered ? "nothing offered" : offered.error().message);
  auto r = download_and_install(*u, (*offered)->id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, Code::not_installable);
  EXPECT_NE(r.error().message.find("gestor de paquetes del sistema"), std::string::npos);
  EXPECT_EQ(server_.hits("/tallyvine-1.0.1"), 0);
}

TEST_F(UpdaterTest, OnlyTheOfferedUpdateCanBeInstalled) {
  auto u = updater();
  auto r = download_and_install(*u, 42);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, Code::unknown_update);

  auto offered = check(*u);
  ASSERT_TRUE(offered && *offered) << (offered ? "nothing offered" : offered.error().message);
  r = download_and_install(*u, (*offered)->id + 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, Code::unknown_update);

  // A later check that finds nothing withdraws the earlier offer.
  publish("1.0.0", signature_);
  auto none = check(*u);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  r = download_and_install(*u, (*offered)->id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, Code::unknown_update);
  expect_untouched();
}

TEST_F(UpdaterTest, OneOperationAtATime) {
  server_.set("/tallyvine-1.0.1", {.body = package_, .stall_after = std::size_t{256} * 1024});
  auto u = updater();
  auto offered = check(*u);
  ASSERT_TRUE(offered && *offered) << (offered ? "nothing offered" : offered.error().message);
  std::optional<Result<void>> first;
  u->download_and_install((*offered)->id, {}, [&](Result<void> r) { first = std::move(r); });
  auto second = check(*u);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, Code::busy);
  u->cancel();
  ASSERT_TRUE(run_until([&] { return first.has_value(); }));
  ASSERT_FALSE(*first);
  EXPECT_EQ(first->error().code, Code::cancelled);
  expect_untouched();
}

}  // namespace
