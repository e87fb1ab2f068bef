#pragma once

// Which redirects a request follows and what goes along on each hop: the method, the body and
// the credential headers.

#include <QByteArray>
#include <QUrl>

#include <string>

#include "app/core/http/http_client.h"

namespace kivo::http {

// One request of a redirect chain.
struct Hop {
  QByteArray method;
  QUrl url;
  bool withBody = true;
  bool withCredentials = true;  // the default headers that carry credentials go along
};

// An http or https address with a host.
bool isWebAddress(const QUrl& url);
// 301, 302, 303, 307 and 308.
bool isRedirectStatus(int status);
// Authorization, cookie and proxy authorization headers, in any case.
bool isCredentialHeader(const std::string& name);
// The address as error messages name it: scheme, host, port and path only, because queries may
// carry sign-in nonces.
std::string describeAddress(const QUrl& url);

// The hop that follows `hop` when it answered `status` with `location`, `redirects` hops after
// `first`; `hasBody` when the request carries one. Passes the new address to the options' hook.
// Throws TransportError when the redirect is refused: too many hops, an address that is not a
// web address, HTTPS to plain HTTP without a hook to judge it, a body that would go to another
// origin.
Hop nextHop(const Hop& hop, const QUrl& first, int status, const QByteArray& location, bool hasBody,
            int redirects, const ClientOptions& options);

}  // namespace kivo::http
