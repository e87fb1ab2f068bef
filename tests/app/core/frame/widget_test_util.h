#pragma once

// Small helpers shared by the frame's tests: record what an awaited task gave, and a page with
// a button that runs a handler.

#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kivo::test {

// The outcome of one awaited task: `done` once the task completed. Shared with the awaiting
// coroutine, so a task that completes after the test (a page left on the stack) writes nowhere
// harmful.
template <class T>
struct Outcome {
  bool done = false;
  T value{};
};

template <class T>
QCoro::Task<void> recordInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  T value = co_await std::move(task);
  out->value = std::move(value);
  out->done = true;
}

// Awaits `task` in the background and returns where its outcome will appear.
template <class T>
std::shared_ptr<Outcome<T>> watch(QCoro::Task<T> task) {
  auto out = std::make_shared<Outcome<T>>();
  recordInto(std::move(task), out);
  return out;
}

// A page with one button named `buttonName` whose click runs `onClick`.
inline QWidget* pageWithButton(const QString& buttonName, std::function<void()> onClick) {
  auto* page = new QWidget;
  page->setObjectName(buttonName + "Page");
  auto* layout = new QVBoxLayout(page);
  auto* button = new QPushButton(buttonName, page);
  button->setObjectName(buttonName);
  QObject::connect(button, &QPushButton::clicked, page, std::move(onClick));
  layout->addWidget(button);
  layout->addStretch(1);
  return page;
}

}  // namespace kivo::test
