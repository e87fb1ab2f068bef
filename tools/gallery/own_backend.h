#pragma once

// The dev backend the plan, checkout, payment and news scenes run against: their own, so the
// faults and payments they set there reach no other scene, and a frame signed in to it.

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "app/core/state/provider_container.h"
#include "tools/dev_backend/dev_backend.h"
#include "tools/gallery/gallery.h"

namespace kivo::gallery {

inline devbackend::DevBackend& ownBackend() {
  static devbackend::DevBackend* instance = new devbackend::DevBackend();
  return *instance;
}

// The frame signed in as `login` on the scenes' own backend, over an empty home page.
inline test::ScreenFrame& signedInOwn(Scene& scene, const std::string& login,
                                      std::vector<Override> extra = {}) {
  ownBackend().reset();
  auto& profile = profileFor(scene, ownBackend().baseUrl());
  profile.tokens->set(ownBackend().signIn(login));
  std::vector<Override> overrides = std::move(extra);
  for (Override& o : profile.overrides()) overrides.push_back(std::move(o));
  auto& frame = scene.frame(std::move(overrides));
  auto* home = new QWidget;
  home->setObjectName("home");
  frame.navigator().setRoot(home);
  return frame;
}

}  // namespace kivo::gallery
