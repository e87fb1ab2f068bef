// The /dev control family: faults, switches, connectivity failures, the request log and state.

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

// Turns the dev server's fault table, switch map, per-server connectivity failures, request log
// and stored records into the JSON and HTML behind the /dev control routes, and lets those routes
// change that state. The GET routes only read `Impl`. The POST and DELETE routes edit it and
// answer with the table they changed, so one call both applies a change and shows the result.
// Handlers whose input can be malformed go through `checked`, which turns argument and JSON errors
// into 400 replies instead of letting them escape.
json faultsJson(const std::map<std::string, Fault>& faults) {
  json out = json::object();
  for (const auto& [path, fault] : faults) out[path] = fault.toJson();
  return out;
}

// JSON object keys must be strings, so each integer server id becomes its decimal text, e.g.
// server 2 is listed under "2".
json connectivityJson(const Impl& impl) {
  json out = json::object();
  for (const auto& [server, fault] : impl.connectivityFailures) {
    out[std::to_string(server)] = fault.toJson();
  }
  return out;
}

// A snapshot of everything the backend holds; accounts flagged `removed` are left out, so removed
// family slots do not appear.
json stateJson(const Impl& impl) {
  // One clock reading is shared by every account, so all subscription states in a snapshot are
  // judged at the same instant.
  const auto now = Clock::now();
  json accounts = json::array();
  for (const auto& a : impl.state.accounts) {
    if (a.removed) continue;
    json devices = json::array();
    for (const auto& d : a.devices) devices.push_back(d.toJson());
    accounts.push_back({{"login", a.login},
                        {"email", a.email},
                        {"description", a.description},
                        {"subscription", a.subscriptionJson(now)},
                        {"devices", devices},
                        {"device_limit", a.deviceLimit}});
  }
  json signIns = json::object();
  for (const auto& [nonce, s] : impl.state.signIns) {
    // A sign-in with no login yet is reported as null rather than left out, so the key set stays
    // the same.
    signIns[nonce] = {{"kind", s.kind},
                      {"login", s.login ? json(*s.login) : json(nullptr)},
                      {"rejected", s.rejected},
                      {"handed_out", s.handedOut}};
  }
  json out = {{"accounts", accounts},
              {"sign_ins", signIns},
              {"codes", impl.state.codes},
              {"email_codes", impl.state.emailCodes},
              {"switches", impl.switches},
              {"faults", faultsJson(impl.faults)},
              {"connectivity_failures", connectivityJson(impl)}};
  out["last_configured_server"] =
      impl.state.lastConfiguredServer ? json(*impl.state.lastConfiguredServer) : json(nullptr);
  return out;
}

// Wraps a handler whose bad input throws std::invalid_argument into a 400 with its reason.
Handler checked(Handler handler) {
  // The handler is moved into the closure, so the wrapper owns it and the original `handler`
  // argument is left empty.
  return [handler = std::move(handler)](Impl& impl, Call& call) {
    try {
      return handler(impl, call);
    } catch (const std::invalid_argument& e) {
      // The exception text becomes the reply's detail, so messages like "path: /…" reach the
      // caller as they are.
      return detailReply(400, e.what());
    } catch (const json::exception& e) {
      // Type and missing-key errors raised while reading the JSON body are answered with 400 the
      // same way.
      return detailReply(400, e.what());
    }
  };
}

// Lists the built-in sample accounts with their passwords, so a developer can sign in by hand.
// Every value passes through `htmlEscape` before it goes into the markup.
std::string indexPage(const Impl& impl) {
  std::string rows;
  for (const auto& a : DevBackend::sampleAccounts()) {
    rows += "<tr><td><code>" + htmlEscape(a.login) + "</code> / <code>" + htmlEscape(a.email) +
            "</code></td><td><code>" + htmlEscape(a.password) + "</code></td><td>" +
            htmlEscape(a.description) + "</td></tr>";
  }
  return htmlPage(
      "Kivo: сервер разработки",
      "<p>Адрес для клиента: <code>" + htmlEscape(impl.baseUrl()) +
          "</code></p><h2>Учётные записи</h2><table><tr><th>Логин / email</th><th>Пароль</th>"
          "<th>Состояние</th></tr>" +
          rows +
          "</table><h2>Управление</h2><ul>"
          "<li><a href=\"/dev/state\">/dev/state</a> — состояние (JSON)</li>"
          "<li><a href=\"/dev/requests\">/dev/requests</a> — журнал запросов</li>"
          "<li><a href=\"/dev/switches\">/dev/switches</a> — переключатели</li>"
          "<li><a href=\"/dev/faults\">/dev/faults</a> — сбои по маршрутам</li></ul>");
}

}  // namespace

void addControlRoutes(Impl& impl) {
  impl.add("GET", "/dev", Access::control,
           [](Impl& impl, Call&) { return htmlReply(200, indexPage(impl)); });
  impl.add("GET", "/dev/state", Access::control,
           [](Impl& impl, Call&) { return jsonReply(200, stateJson(impl)); });
  impl.add("POST", "/dev/reset", Access::control, [](Impl& impl, Call&) {
    // Answers only after the reset finishes, so an `ok` means the state is already back to its
    // start.
    impl.resetLocked();
    return jsonReply(200, {{"ok", true}});
  });

  impl.add("GET", "/dev/faults", Access::control,
           [](Impl& impl, Call&) { return jsonReply(200, faultsJson(impl.faults)); });
  // {"path": "/api/awg/me", "status": 500, "delay_ms": 0, "drop": false, "times": -1, ...}
  impl.add("POST", "/dev/faults", Access::control, checked([](Impl& impl, Call& call) {
             // The whole body is used twice: its "path" names the route, and the same object is
             // parsed by `Fault::fromJson` as the fault's settings.
             const std::string path = call.text("path");
             // An empty path or one without a leading slash is refused, e.g. "api/awg/me" gets a
             // 400, because fault keys are matched against request paths.
             if (path.empty() || path[0] != '/') throw std::invalid_argument("path: /…");
             // A new fault for a path replaces any earlier one for the same path.
             impl.faults[path] = Fault::fromJson(call.body);
             return jsonReply(200, faultsJson(impl.faults));
           }));
  // ?path=… clears one, no query clears all.
  impl.add("DELETE", "/dev/faults", Access::control, [](Impl& impl, Call& call) {
    if (call.hasQuery("path")) {
      // Erasing a path that has no fault changes nothing and still answers 200 with the current
      // table.
      impl.faults.erase(call.query("path"));
    } else {
      impl.faults.clear();
    }
    return jsonReply(200, faultsJson(impl.faults));
  });

  impl.add("GET", "/dev/switches", Access::control,
           [](Impl& impl, Call&) { return jsonReply(200, impl.switches); });
  // {"name": value, ...}; all or nothing.
  impl.add("POST", "/dev/switches", Access::control, checked([](Impl& impl, Call& call) {
             if (!call.body.is_object()) throw std::invalid_argument("an object of switches");
             // Every entry is validated before any is written. If `checkSwitch` throws on one,
             // `checked` answers 400 and no switch has changed.
             for (const auto& [name, value] : call.body.items()) checkSwitch(name, value);
             for (const auto& [name, value] : call.body.items()) impl.switches[name] = value;
             return jsonReply(200, impl.switches);
           }));

  impl.add("GET", "/dev/connectivity", Access::control,
           [](Impl& impl, Call&) { return jsonReply(200, connectivityJson(impl)); });
  // {"server_id": 2, "status": 500} or {"server_id": 2, "drop": true}
  impl.add("POST", "/dev/connectivity", Access::control, checked([](Impl& impl, Call& call) {
             // `find` is only called on an object. For any other body the iterator starts at
             // `end()`, which leads to the same 400 as a missing key.
             auto id = call.body.is_object() ? call.body.find("server_id") : call.body.end();
             // A fractional or string id such as 2.5 or "2" is refused; only integer JSON numbers
             // become map keys.
             if (id == call.body.end() || !id->is_number_integer()) {
               throw std::invalid_argument("server_id: a number");
             }
             // As with route faults, the whole body is parsed as the fault, and a later POST for
             // the same server replaces the earlier one.
             impl.connectivityFailures[id->get<int64_t>()] = Fault::fromJson(call.body);
             return jsonReply(200, connectivityJson(impl));
           }));
  impl.add("DELETE", "/dev/connectivity", Access::control, [](Impl& impl, Call&) {
    // No per-server delete exists; every failure is removed at once.
    impl.connectivityFailures.clear();
    return jsonReply(200, json::object());
  });

  // ?path=… keeps the requests to one path.
  impl.add("GET", "/dev/requests", Access::control, [](Impl& impl, Call& call) {
    json out = json::array();
    for (const auto& r : impl.log) {
      // The filter is an exact match on the stored path, so "/api/awg" does not select
      // "/api/awg/me".
      if (!call.hasQuery("path") || r.path == call.query("path")) out.push_back(r.toJson());
    }
    return jsonReply(200, {{"requests", out}});
  });
  impl.add("DELETE", "/dev/requests", Access::control, [](Impl& impl, Call&) {
    impl.log.clear();
    return jsonReply(200, {{"ok", true}});
  });
}

}  // namespace kivo::devbackend
