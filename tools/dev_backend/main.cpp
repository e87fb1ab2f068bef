// kivo-dev-backend: the dev backend as a program, for running the client against sample data.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/dev_backend/dev_backend.h"

namespace {

// Written only by onSignal and read by the wait loop in main. The volatile sig_atomic_t type is
// the kind of object a signal handler may write.
volatile std::sig_atomic_t stopRequested = 0;

// Installed for SIGINT and SIGTERM. It only raises the flag and leaves the shutdown to main.
void onSignal(int) { stopRequested = 1; }

// Prints the option summary to stderr and returns exit code 2, so every parsing error in main can
// end with return usage().
int usage() {
  std::cerr << "usage: kivo-dev-backend [--port N] [--servers N] [--tls CERT KEY HOST]\n"
               "                        [--offer FILE VERSION CODE]\n"
               "  --port N      0 or none: a free port\n"
               "  --servers N   a server list of N servers (the samples and generated ones)\n"
               "  --tls CERT KEY HOST  HTTPS with these PEM files; HOST names the base address\n"
               "  --offer FILE VERSION CODE  the update manifest offers this installer as\n"
               "                version VERSION, version code CODE\n";
  return 2;
}

// Reads the whole file as raw bytes into out. It returns false when the file cannot be opened or a
// read error leaves the stream bad; an empty file gives true with an empty out.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  kivo::devbackend::Options options;
  options.verbose = true;
  long servers = 0;
  // Each option checks that enough arguments follow before it consumes them with ++i. A known flag
  // without all its values falls through to the final else and prints usage, as does any unknown
  // argument.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      // end must land on the terminator, so "80x" or an empty argument is rejected; 0 is accepted.
      long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return usage();
      options.port = static_cast<int>(port);
    } else if (arg == "--servers" && i + 1 < argc) {
      char* end = nullptr;
      servers = std::strtol(argv[++i], &end, 10);
      // servers stays 0 unless given, and 0 leaves the backend's default server list untouched.
      if (*end != '\0' || servers < 0 || servers > 100000) return usage();
    } else if (arg == "--tls" && i + 3 < argc) {
      options.certificateFile = argv[++i];
      options.keyFile = argv[++i];
      options.hostName = argv[++i];
    } else if (arg == "--offer" && i + 3 < argc) {
      kivo::devbackend::UpdateOffer offer;
      if (!readFile(argv[++i], offer.installer)) {
        std::cerr << "kivo-dev-backend: cannot read " << argv[i] << "\n";
        return 1;
      }
      offer.version = argv[++i];
      char* end = nullptr;
      // The code must parse completely and be positive, so "0" or "12a" prints usage, even though
      // the installer file has already been read.
      offer.versionCode = std::strtoll(argv[++i], &end, 10);
      if (*end != '\0' || offer.versionCode <= 0) return usage();
      options.update = std::move(offer);
    } else {
      return usage();
    }
  }
  // The handlers are installed only after parsing, so a bad command line exits before any backend
  // is built.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  try {
    // Any exception thrown while building, printing or stopping the backend is reported by the
    // catch below with exit code 1.
    kivo::devbackend::DevBackend backend(options);
    if (servers > 0) backend.setServerCount(servers);
    std::cout << "Kivo dev backend: " << backend.baseUrl() << "  (управление: " << backend.baseUrl()
              << "/dev)\n"
              << "Учётные записи для разработки (пароли только для разработки):\n";
    // Lists every sample account with its password, so a developer can sign in by hand.
    for (const auto& a : kivo::devbackend::DevBackend::sampleAccounts()) {
      std::cout << "  " << a.login << " / " << a.password << "  (" << a.email << ") — "
                << a.description << "\n";
    }
    std::cout << std::flush;
    while (!stopRequested) pause();
    backend.stop();
  } catch (const std::exception& e) {
    std::cerr << "kivo-dev-backend: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
