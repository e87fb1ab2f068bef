// The split-tunnel service catalogue, the update manifest and its installer.

#include <sodium.h>

#include "tools/dev_backend/dev_update_key.h"
#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

// The version offered when no --offer was given.
constexpr int64_t kUpdateVersionCode = 70;
constexpr const char* kUpdateVersion = "1.2.9";

// Each entry carries id, name, domains, ips and cidrs. category is added only when it is not null,
// so "lan" has no category key.
json routingServices() {
  auto service = [](const char* id, const char* name, const char* category, json domains, json ips,
                    json cidrs) {
    json s = {{"id", id}, {"name", name}, {"domains", domains}, {"ips", ips}, {"cidrs", cidrs}};
    if (category) s["category"] = category;
    return s;
  };
  return json::array({
      service("youtube", "YouTube", "Видео", {"youtube.com", "googlevideo.com", "ytimg.com"},
              json::array(), {"142.250.0.0/15", "172.217.0.0/16"}),
      service("kinopoisk", "Кинопоиск", "Видео", {"kinopoisk.ru", "hd.kinopoisk.ru"}, json::array(),
              json::array()),
      service("telegram", "Телеграм", "Мессенджеры", {"telegram.org", "t.me"}, {"149.154.167.50"},
              {"149.154.160.0/20", "91.108.4.0/22"}),
      service("gosuslugi", "Госуслуги", "Госсервисы", {"gosuslugi.ru", "esia.gosuslugi.ru"},
              json::array(), json::array()),
      service("sber", "Сбербанк Онлайн", "Банки", {"sberbank.ru", "online.sberbank.ru"},
              {"194.54.14.131"}, json::array()),
      service("chatgpt", "ChatGPT", "Нейросети", {"openai.com", "chatgpt.com"}, json::array(),
              {"104.18.32.0/24"}),
      service("lan", "Локальная сеть", nullptr, json::array(), json::array(),
              {"192.168.0.0/16", "172.16.0.0/12"}),
  });
}

// A stand-in installer: small, never run.
const std::string& installerBytes() {
  // Built once on first use as a function-local static: a first line starting with "MZ", followed
  // by 2000 repeated text lines.
  static const std::string bytes = [] {
    std::string b = "MZ kivo development installer stand-in\n";
    for (int i = 0; i < 2000; ++i) b += "Тестовый установщик Kivo, не запускать.\n";
    return b;
  }();
  return bytes;
}

// Returns the SHA-256 of the bytes as 64 lowercase hex characters. The extra byte in hex holds the
// terminator that sodium_bin2hex writes.
std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Derives the Ed25519 key pair from the base64 seed in kDevUpdateSigningSeed, so every run yields
// the same key pair.
void devKeyPair(unsigned char* publicKey, unsigned char* secretKey) {
  unsigned char seed[crypto_sign_SEEDBYTES];
  size_t length = 0;
  const std::string seedText = kDevUpdateSigningSeed;
  sodium_base642bin(seed, sizeof seed, seedText.data(), seedText.size(), nullptr, &length, nullptr,
                    sodium_base64_VARIANT_ORIGINAL);
  crypto_sign_seed_keypair(publicKey, secretKey, seed);
}

// Signs what the client verifies: "kivo-update-v1|windows|<versionCode>|<sha256>".
std::string signManifest(const std::string& sha256, int64_t versionCode) {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  devKeyPair(publicKey, secretKey);
  const std::string message =
      "kivo-update-v1|windows|" + std::to_string(versionCode) + "|" + sha256;
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secretKey);
  sodium_memzero(secretKey, sizeof secretKey);
  return base64(signature, sizeof signature);
}

// The build on offer: the one the server was started with, else the built-in stand-in.
struct Offer {
  const std::string& installer;
  std::string version;
  int64_t versionCode;
};

// An installer given with --offer takes precedence over the built-in one and its version.
Offer offerOf(const Impl& impl) {
  if (impl.options.update) {
    return {impl.options.update->installer, impl.options.update->version,
            impl.options.update->versionCode};
  }
  return {installerBytes(), kUpdateVersion, kUpdateVersionCode};
}

// Version 1.2.9 gives "kivo-setup-1.2.9.exe". The download route accepts only this exact name.
std::string installerFileName(const Offer& offer) {
  return "kivo-setup-" + offer.version + ".exe";
}

Reply latestWindows(Impl& impl, Call&) {
  // The manifest reports no update unless the update_available switch is on.
  if (!impl.switches.value("update_available", false)) {
    return jsonReply(200, {{"available", false}});
  }
  const Offer offer = offerOf(impl);
  // The update_url switch replaces the download address, while sha256 and sig still describe the
  // offered installer.
  std::string url = impl.switches.value("update_url", "");
  if (url.empty()) url = impl.baseUrl() + "/downloads/" + installerFileName(offer);
  // The digest covers the untouched installer bytes, so when update_tampered flips a bit in the
  // download, the bytes the client receives no longer match this hash.
  const std::string digest = sha256Hex(offer.installer);
  return jsonReply(200, {{"available", true},
                         {"version", offer.version},
                         {"versionCode", offer.versionCode},
                         {"url", url},
                         {"sha256", digest},
                         {"sig", signManifest(digest, offer.versionCode)},
                         {"notes", "Исправления подключения и новые серверы."}});
}

// One banner per colour word, an update banner, one without a date and one whose picture is
// broken.
json banners(const Impl& impl) {
  // Pictures point at the /media route below, where "broken.png" is served as text.
  const std::string media = impl.baseUrl() + "/media/";
  const auto now = Clock::now();
  // daysAgo(n) is now minus n times 24 hours in ISO UTC, so the banner dates move with the server
  // clock.
  auto daysAgo = [&](int days) { return isoUtc(now - std::chrono::hours(24) * days); };
  return json::array({
      {{"id", 7},
       {"title", "Вышла версия 1.2.9"},
       {"body", "Быстрее подключение и новые серверы."},
       {"color", "blue"},
       {"kind", "update"},
       {"created_at", daysAgo(0)}},
      {{"id", 6},
       {"title", "Новые серверы в Финляндии"},
       {"body", "Добавили серверы в Хельсинки: ниже пинг для Северо-Запада."},
       {"color", "purple"},
       {"image_url", media + "news-purple.png"},
       {"created_at", daysAgo(1)}},
      {{"id", 5},
       {"title", "Семейный тариф"},
       {"body", "Подключите до пяти близких с отдельными входами."},
       {"color", "green"},
       {"image_url", media + "news-green.png"},
       {"created_at", daysAgo(9)}},
      {{"id", 4},
       {"title", "Скидка 20 % по промокоду SALE20"},
       {"body", "До конца месяца на любой тариф."},
       {"color", "orange"},
       {"image_url", media + "news-orange.png"},
       {"action_url", impl.baseUrl() + "/dev"},
       {"created_at", daysAgo(20)}},
      {{"id", 3},
       {"title", "Плановые работы"},
       {"body", "Ночью возможны короткие перерывы в работе серверов в Германии."},
       {"color", "red"},
       {"image_url", media + "broken.png"},
       {"created_at", daysAgo(40)}},
      {{"id", 2}, {"title", "Без даты"}, {"body", "У этой новости нет даты публикации."}},
  });
}

// Decided by the last four characters. A name that is exactly ".png" is too short and gets
// application/octet-stream.
std::string mediaType(const std::string& name) {
  if (name.size() > 4 && name.substr(name.size() - 4) == ".png") return "image/png";
  if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg") return "image/jpeg";
  return "application/octet-stream";
}

}  // namespace

void addContentRoutes(Impl& impl) {
  impl.add("GET", "/api/banners/active", Access::open, [](Impl& impl, Call&) {
    return jsonReply(200, {{"banners", banners(impl)}});
  });

  // The sample pictures; "broken.png" is no picture at all.
  impl.add("GET", "/media/{file}", Access::open, [](Impl&, Call& call) {
    Reply r;
    r.contentType = mediaType(call.params[0]);
    // Checked before the lookup, so "broken.png" gets the image/png type with a text body.
    if (call.params[0] == "broken.png") {
      r.body = "это не картинка";
      return r;
    }
    auto it = mediaFiles().find(call.params[0]);
    // Any other name must exist in mediaFiles, otherwise the reply is 404.
    if (it == mediaFiles().end()) return detailReply(404, "Файл не найден");
    r.body = it->second;
    return r;
  });

  impl.add("GET", "/api/routing/services", Access::account, [](Impl&, Call&) {
    return jsonReply(200, {{"services", routingServices()}});
  });

  impl.add("GET", "/api/app/windows-latest", Access::open, latestWindows);

  impl.add("GET", "/downloads/{file}", Access::open, [](Impl& impl, Call& call) {
    const Offer offer = offerOf(impl);
    if (call.params[0] != installerFileName(offer)) return detailReply(404, "Файл не найден");
    Reply r;
    r.body = offer.installer;
    // update_tampered flips the lowest bit of the last byte. An empty installer is sent unchanged.
    if (impl.switches.value("update_tampered", false) && !r.body.empty()) r.body.back() ^= 0x01;
    r.contentType = "application/octet-stream";
    return r;
  });
}

// Always the built-in installer bytes, never the one given with --offer.
std::string DevBackend::updateInstaller() { return installerBytes(); }

// Returns the public half of the same derived key pair that signManifest signs with, in base64.
// The secret half is wiped before returning.
std::string DevBackend::updatePublicKey() {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  devKeyPair(publicKey, secretKey);
  sodium_memzero(secretKey, sizeof secretKey);
  return base64(publicKey, sizeof publicKey);
}

}  // namespace kivo::devbackend
