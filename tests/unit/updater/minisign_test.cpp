#include <tallyvine/updater/minisign.hpp>

#include <gtest/gtest.h>

#include <optional>

#include "support.hpp"

namespace {

namespace ms = tallyvine::updater::minisign;
using tallyvine::updater::Code;
using namespace tvtest;

// One key pair, a second one, a package and its signatures, made once by the
// real minisign command.
struct Material {
  TempDir dir;
  KeyPair key, other_key;
  fs::path package;
  std::string package_bytes;
  std::string signature;         // prehashed, by `key`
  std::string legacy_signature;  // -l, by `key`
  std::string other_signature;   // prehashed, by `other_key`

  Material() : key(make_keys(dir.path(), "a")), other_key(make_keys(dir.path(), "b")) {
    package = dir / "package";
    package_bytes.reserve(300000);
    for (unsigned i = 0; i < 300000; ++i) package_bytes.push_back(static_cast<char>((i * 7919u) >> 3));
    write_file(package, package_bytes);
    signature = sign(key, package, "timestamp:1797319275\tfile:package");
    legacy_signature = sign(key, package, "timestamp:1797319275\tfile:package", true);
    other_signature = sign(other_key, package, "timestamp:1797319275\tfile:package");
  }
};

const Material& material() {
  static const Material m;
  return m;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Replaces line `i` of the signature text.
std::string with_line(const std::string& text, std::size_t i, const std::string& line) {
  auto lines = lines_of(text);
  lines.at(i) = line;
  return join(lines);
}

std::string b64_encode(const std::string& s) {
  gchar* e = g_base64_encode(reinterpret_cast<const guchar*>(s.data()), s.size());
  std::string out(e);
  g_free(e);
  return out;
}

std::string b64_decode(const std::string& s) {
  gsize len = 0;
  guchar* d = g_base64_decode(s.c_str(), &len);
  std::string out(reinterpret_cast<char*>(d), len);
  g_free(d);
  return out;
}

// The signature line `line` with the key id (bytes 2 to 9) of `donor`.
std::string with_key_id(const std::string& line, const std::string& donor) {
  std::string raw = b64_decode(line);
  raw.replace(2, 8, b64_decode(donor).substr(2, 8));
  return b64_encode(raw);
}

struct Inputs {
  std::string signature;
  std::string package;
  std::string public_key;
};

struct VerifyCase {
  const char* name;
  std::function<void(Inputs&)> change;
  std::optional<Code> expected;  // none: verified
};

const std::vector<VerifyCase>& verify_cases() {
  static const std::vector<VerifyCase> cases = {
      {"valid package", [](Inputs&) {}, std::nullopt},
      {"no final newline", [](Inputs& in) { in.signature.pop_back(); }, std::nullopt},
      {"edited untrusted comment is still valid",
       [](Inputs& in) { in.signature = with_line(in.signature, 0, "untrusted comment: anything at all"); },
       std::nullopt},
      {"one flipped byte in the package", [](Inputs& in) { in.package[123457] ^= 0x01; }, Code::verification_failed},
      {"one byte more in the package", [](Inputs& in) { in.package += 'x'; }, Code::verification_failed},
      {"edited trusted comment",
       [](Inputs& in) {
         in.signature = with_line(in.signature, 2, "trusted comment: timestamp:1797319276\tfile:package");
       },
       Code::verification_failed},
      {"global signature of another comment",
       [](Inputs& in) {
         auto other = lines_of(material().other_signature);
         in.signature = with_line(in.signature, 3, other[3]);
       },
       Code::verification_failed},
      {"signed by another key", [](Inputs& in) { in.signature = material().other_signature; }, Code::wrong_key},
      {"another key's signature carrying our key id",
       [](Inputs& in) {
         // The ids match, so only the signature itself can tell.
         in.signature = with_line(in.signature, 1,
                                  with_key_id(lines_of(material().other_signature)[1], lines_of(in.signature)[1]));
       },
       Code::verification_failed},
      {"legacy algorithm", [](Inputs& in) { in.signature = material().legacy_signature; }, Code::legacy_signature},
      {"unknown algorithm",
       [](Inputs& in) {
         auto line = lines_of(in.signature)[1];
         line[1] = 'V';  // "RU.." -> "RV..": the second algorithm byte changes
         in.signature = with_line(in.signature, 1, line);
       },
       Code::bad_signature},
      {"truncated: last line missing",
       [](Inputs& in) {
         auto lines = lines_of(in.signature);
         lines.pop_back();
         in.signature = join(lines);
       },
       Code::bad_signature},
      {"truncated: signature line cut",
       [](Inputs& in) { in.signature = with_line(in.signature, 1, lines_of(in.signature)[1].substr(0, 60)); },
       Code::bad_signature},
      {"overlong: a fifth line", [](Inputs& in) { in.signature += "extra\n"; }, Code::bad_signature},
      {"overlong: blank line at the end", [](Inputs& in) { in.signature += "\n"; }, Code::bad_signature},
      {"overlong: comment of 2000 bytes",
       [](Inputs& in) { in.signature = with_line(in.signature, 0, "untrusted comment: " + std::string(2000, 'x')); },
       Code::bad_signature},
      {"missing: untrusted comment line",
       [](Inputs& in) {
         auto lines = lines_of(in.signature);
         lines.erase(lines.begin());
         in.signature = join(lines);
       },
       Code::bad_signature},
      {"missing: trusted comment prefix",
       [](Inputs& in) { in.signature = with_line(in.signature, 2, "timestamp:1797319275\tfile:package"); },
       Code::bad_signature},
      {"base64 of the wrong length: signature line plus four characters",
       [](Inputs& in) { in.signature = with_line(in.signature, 1, lines_of(in.signature)[1] + "AAAA"); },
       Code::bad_signature},
      {"base64 of the wrong length: global signature minus four characters",
       [](Inputs& in) {
         auto line = lines_of(in.signature)[3];
         in.signature = with_line(in.signature, 3, line.substr(0, line.size() - 4));
       },
       Code::bad_signature},
      {"base64 with a stray character",
       [](Inputs& in) {
         auto line = lines_of(in.signature)[3];
         line[10] = '*';
         in.signature = with_line(in.signature, 3, line);
       },
       Code::bad_signature},
      {"carriage returns",
       [](Inputs& in) {
         std::string crlf;
         for (char c : in.signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         in.signature = crlf;
       },
       Code::bad_signature},
      {"empty signature file", [](Inputs& in) { in.signature.clear(); }, Code::bad_signature},
  };
  return cases;
}

TEST(Minisign, VerificationTable) {
  const Material& m = material();
  for (const auto& c : verify_cases()) {
    SCOPED_TRACE(c.name);
    Inputs in{m.signature, m.package_bytes, m.key.pub_text()};
    c.change(in);
    const std::optional<Code> expected = c.expected;

    auto key = ms::parse_public_key(in.public_key);
    ASSERT_TRUE(key.has_value());
    auto sig = ms::parse_signature(in.signature);
    Code got_code{};
    bool ok = false;
    if (!sig) {
      got_code = sig.error().code;
    } else {
      // The package goes through the incremental verifier in uneven pieces, as
      // a download delivers it.
      ms::Verifier v(*key, *sig);
      const auto* bytes = reinterpret_cast<const std::byte*>(in.package.data());
      for (std::size_t at = 0, step = 1; at < in.package.size(); at += step, step = step * 3 % 65521 + 1)
        v.update(std::span(bytes + at, std::min(step, in.package.size() - at)));
      auto r = v.finish();
      ok = r.has_value();
      if (!ok) got_code = r.error().code;
      else EXPECT_EQ(*r, "timestamp:1797319275\tfile:package");
    }
    if (expected) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(got_code, *expected);
    } else {
      EXPECT_TRUE(ok) << "refused with code " << static_cast<int>(got_code);
    }
  }
}

TEST(Minisign, VerifyFileStreamsTheFileOnDisk) {
  const Material& m = material();
  auto key = ms::parse_public_key(m.key.pub_text());
  auto sig = ms::parse_signature(m.signature);
  ASSERT_TRUE(key && sig);
  EXPECT_TRUE(ms::verify_file(m.package, *key, *sig).has_value());

  TempDir dir;
  std::string changed = m.package_bytes;
  changed[0] = static_cast<char>(changed[0] ^ 0x40);
  write_file(dir / "changed", changed);
  auto r = ms::verify_file(dir / "changed", *key, *sig);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, Code::verification_failed);

  // A symlink in place of the package is not followed.
  fs::create_symlink(m.package, dir / "link");
  r = ms::verify_file(dir / "link", *key, *sig);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, Code::io);
}

struct KeyCase {
  const char* name;
  std::function<std::string(const KeyPair&)> text;
  bool setting;  // the text is the base64 build setting rather than the file
  std::optional<Code> expected;
};

TEST(Minisign, PublicKeyTable) {
  const auto key_line = [](const KeyPair& k) { return lines_of(k.pub_text())[1]; };
  const auto b64 = b64_encode;
  const std::vector<KeyCase> cases = {
      {"file as minisign writes it", [](const KeyPair& k) { return k.pub_text(); }, false, std::nullopt},
      {"setting: the file in base64", [](const KeyPair& k) { return k.setting(); }, true, std::nullopt},
      {"setting: empty means no key configured", [](const KeyPair&) { return std::string(); }, true,
       Code::not_configured},
      {"setting: not base64", [](const KeyPair&) { return std::string(152, '*'); }, true, Code::bad_key},
      {"setting: the key line alone", [=](const KeyPair& k) { return b64(key_line(k) + "\n"); }, true, Code::bad_key},
      {"key line without comment", [=](const KeyPair& k) { return key_line(k) + "\n"; }, false, Code::bad_key},
      {"key line cut by four",
       [=](const KeyPair& k) {
         auto l = key_line(k);
         return "untrusted comment: k\n" + l.substr(0, l.size() - 4) + "\n";
       },
       false, Code::bad_key},
      {"key line of a signature algorithm",
       [=](const KeyPair& k) {
         auto l = key_line(k);
         l[1] = 'U';  // "RWQ" -> "RUQ": "Ed" becomes "ED", which keys never carry
         return "untrusted comment: k\n" + l + "\n";
       },
       false, Code::bad_key},
      {"three lines", [](const KeyPair& k) { return k.pub_text() + "more\n"; }, false, Code::bad_key},
  };
  const KeyPair& k = material().key;
  const auto reference = ms::parse_public_key(k.pub_text());
  ASSERT_TRUE(reference);
  EXPECT_EQ(k.setting().size(), 152u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.text(k);
    auto r = c.setting ? ms::parse_public_key_setting(text) : ms::parse_public_key(text);
    if (c.expected) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, *c.expected);
    } else {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->key_id, reference->key_id);
      EXPECT_EQ(r->key, reference->key);
    }
  }
}

}  // namespace
