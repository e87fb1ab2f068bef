#include "app/core/http/redirect_policy.h"

namespace kivo::http {
namespace {

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() &&
         a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
             b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

}  // namespace

bool isWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isCredentialHeader(const std::string& name) {
  QByteArray lower = QByteArray::fromStdString(name).toLower();
  return lower == "authorization" || lower == "cookie" || lower == "proxy-authorization";
}

std::string describeAddress(const QUrl& url) {
  return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toStdString();
}

Hop nextHop(const Hop& hop, const QUrl& first, int status, const QByteArray& location, bool hasBody,
            int redirects, const ClientOptions& options) {
  const std::string where = describeAddress(hop.url);
  if (redirects >= options.maxRedirects) {
    throw TransportError(TransportError::Kind::tooManyRedirects,
                         "request failed: " + where + ": too many redirects");
  }
  QUrl next = hop.url.resolved(QUrl::fromEncoded(location));
  if (!isWebAddress(next)) {
    throw TransportError(TransportError::Kind::invalidAddress,
                         "invalid redirect address: " + describeAddress(next));
  }
  // Without a hook to judge the hop, an answer over TLS never leads to a plain address.
  if (!options.requestHook && hop.url.scheme() == QLatin1String("https") &&
      next.scheme() != QLatin1String("https")) {
    throw TransportError(TransportError::Kind::tooManyRedirects,
                         "request failed: " + where + ": insecure redirect");
  }
  // Only a POST turns into a GET on a 301/302; any other method keeps its body as on a 307/308.
  const bool keepsMethod = status == 307 || status == 308 ||
                           ((status == 301 || status == 302) && hop.method != "POST");
  const bool bodyFollows = hop.withBody && hasBody && keepsMethod;
  // A password or code meant for one server is never sent on to another.
  if (bodyFollows && !sameOrigin(hop.url, next)) {
    throw TransportError(TransportError::Kind::invalidAddress,
                         "request failed: " + where + ": redirect of a body to another origin");
  }
  if (options.requestHook) options.requestHook(next);
  Hop after = hop;
  if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
    after.method = "GET";
    after.withBody = false;
  }
  after.url = next;
  // A bearer token or cookie meant for one server must not reach another it redirects to.
  after.withCredentials = sameOrigin(first, next);
  return after;
}

}  // namespace kivo::http
